/*
 * Judges and completes the path chosen for saving. Most checks here work on the text alone, taking
 * the name as what follows the last slash; ownFileAt alone asks the file system, because links can
 * make two different paths mean one file.
 */
#include "present/SavePath.h"

#include <QFileInfo>

namespace vantrel::present {

QString folderPart(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

namespace {
// Without a slash lastIndexOf gives -1, so the + 1 makes it 0 and the whole path is the name.
QString namePart(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }
}  // namespace

bool isUnspecifiedName(const QString& path) {
    return path.isEmpty() || path.contains(QLatin1String("Please Specify"), Qt::CaseSensitive) ||
           namePart(path).trimmed().isEmpty();
}

bool hasLineBreakOrTab(const QString& path) {
    return path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')) ||
           path.contains(QLatin1Char('\t'));
}

namespace {
// A dotted date or version is part of the name; an extension typed on
// purpose has a letter, as every common one does.
bool hasExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1 and a leading dot 0; neither leaves a name in front of an extension.
    if (dot <= 0) return false;
    const QStringView extension = QStringView(name).mid(dot + 1);
    if (extension.isEmpty() || extension.size() > 4) return false;
    bool letter = false;
    for (const QChar c : extension) {
        // The blank in "Dr. Who" ends the test here, while the "15" of "Interview 2024.03.15"
        // passes and fails below for want of a letter.
        if (c.unicode() > 127 || !c.isLetterOrNumber()) return false;
        letter = letter || c.isLetter();
    }
    return letter;
}
}  // namespace

QString targetPath(const QString& path) {
    return hasExtension(namePart(path)) ? path : path + QLatin1String(".mp3");
}

OwnFile ownFileAt(const QString& target, const QString& tempFolder, const QStringList& ownFiles) {
    // The folder is resolved (links, "..") and the name kept: the target
    // itself need not exist.
    const QFileInfo info(target);
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, and a missing folder matches
    // nothing.
    if (folder.isEmpty()) return OwnFile::None;
    const QString resolved = folder + QLatin1Char('/') + info.fileName();
    const QString temp = QFileInfo(tempFolder).canonicalFilePath();
    // The added slash keeps a sibling such as "/tmp/ab" from counting as inside "/tmp/a".
    if (!temp.isEmpty() && (folder == temp || folder.startsWith(temp + QLatin1Char('/'))))
        return OwnFile::TempFolder;
    // Resolving the folder does not follow a link that is the target itself; this does, and is
    // empty while no such file exists.
    const QString canonicalTarget = QFileInfo(resolved).canonicalFilePath();
    for (const QString& own : ownFiles) {
        const QString canonicalOwn = QFileInfo(own).canonicalFilePath();
        // An own file not yet on disk has no canonical path, so it is compared as given.
        const QString ownPath = canonicalOwn.isEmpty() ? own : canonicalOwn;
        if (resolved == ownPath || (!canonicalTarget.isEmpty() && canonicalTarget == ownPath))
            return OwnFile::ProgramFile;
    }
    return OwnFile::None;
}

}  // namespace vantrel::present
