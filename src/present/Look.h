#pragma once

#include <QColor>
#include <QFont>

namespace vantrel::present {

// The two faces of the windows, each with the nearest faces a Linux desktop
// has where the first is missing; sizes are the caller's.
QFont dialogFace();  // MS Sans Serif: dialog text
QFont titleFace();   // Arial: titles and banners

QFont withPixelSize(QFont font, int pixels, bool bold = false);

// The program's colours: the blue-grey of its icon, banners and notices, and
// the dark grey of its text.
inline const QColor Accent(128, 128, 192);
inline const QColor Ink(64, 64, 64);

}  // namespace vantrel::present
