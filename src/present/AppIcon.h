#pragma once

#include <QIcon>
#include <QImage>

namespace vantrel::present {

// The program's own icon (launchers, windows, notifications): a record button
// and two level bars on a rounded tile.
QImage drawAppIcon(int size);

// The icon at the sizes desktops ask for.
QIcon appIcon();

}  // namespace vantrel::present
