/*
 * Applies the save dialog's rules to the path as text, without touching the file system.
 */
#include "app/SavePath.h"

namespace vantrel::app {

QString FolderPart(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

bool IsUnspecifiedName(const QString& path) {
    return path.isEmpty() || path.contains(QLatin1String("Please Specify"), Qt::CaseSensitive);
}

QString TargetPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Searching after the last slash keeps the dot in "my.dir/song" from counting; without a slash
    // the search starts at -1 + 1 = 0.
    const bool hasExtension = path.indexOf(QLatin1Char('.'), slash + 1) >= 0;
    return hasExtension ? path : path + QLatin1String(".mp3");
}

}  // namespace vantrel::app
