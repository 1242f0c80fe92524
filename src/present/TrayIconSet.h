#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

namespace vantrel::present {

// The 38 tray icons drawn in code: 0..35 level meter, 36 idle, 37 saving.
// Each icon carries pixmaps for 16 to 48 pixels.
std::vector<QIcon> makeTrayIcons();
// One icon at one size, for tests and screenshots.
QImage drawTrayIcon(int index, int size);

}  // namespace vantrel::present
