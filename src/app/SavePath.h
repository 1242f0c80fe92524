#pragma once

#include <QString>

namespace vantrel::app {

// The save dialog's rules for the chosen path.

// Everything up to and including the last separator; empty when there is none.
QString FolderPart(const QString& path);
// The field still holds the prompt (case-sensitive) or nothing at all.
bool IsUnspecifiedName(const QString& path);
// The path saved to: ".mp3" appended when the last component has no ".".
QString TargetPath(const QString& path);

}  // namespace vantrel::app
