#pragma once

#include <QString>
#include <QStringList>

namespace vantrel::present {

// The save dialog's rules for the chosen path.

// Everything up to and including the last separator; empty when there is none.
QString folderPart(const QString& path);
// The field still holds the prompt (case-sensitive), nothing at all, or a
// name of blanks only.
bool isUnspecifiedName(const QString& path);
// A name no one could type again or see whole in a listing.
bool hasLineBreakOrTab(const QString& path);
// The path saved to: ".mp3" appended unless the name ends in an extension,
// one to four ASCII letters or digits with at least one letter after a dot
// that follows the name ("take.wav"; not "Interview 2024.03.15", "Dr. Who",
// "Mr.Brown" or ".wav").
QString targetPath(const QString& path);

enum class OwnFile { None, TempFolder, ProgramFile };
// Whether target is in the program's temporary folder (emptied at every
// start) or is one of its own files (the settings file, the executable),
// through links too.
OwnFile ownFileAt(const QString& target, const QString& tempFolder, const QStringList& ownFiles);

}  // namespace vantrel::present
