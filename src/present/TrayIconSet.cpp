/*
 * Paints the tray icons with QPainter rather than loading them. makeTrayIcons calls drawTrayIcon
 * for each index and size, and that picks a badge or the level meter by index. Shapes are given in
 * sixteenths of the icon's side and go through px, so one layout serves each size.
 */
#include "present/TrayIconSet.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "recording/LevelIcon.h"

namespace vantrel::present {

namespace {

constexpr int Sizes[] = {16, 22, 24, 32, 48};

// Positions are laid out on a 16-unit grid and rounded to whole pixels at
// each size, so every edge stays sharp.
int px(double units, int size) { return static_cast<int>(std::lround(units * size / 16.0)); }

// QRect's second corner lies inside the rectangle, hence the - 1. At size 24, units 1 to 3 round
// to 2 and 5, so the bar fills pixels 2 to 4.
QRect gridRect(double x0, double y0, double x1, double y1, int size) {
    return QRect(QPoint(px(x0, size), px(y0, size)), QPoint(px(x1, size) - 1, px(y1, size) - 1));
}

// Two rows of five bars: the upper one for the left channel, the lower for the right.
void drawLevelMeter(QImage& image, int index) {
    // The index is six times the left band plus the right: 20 lights three upper bars and two
    // lower ones.
    const int lit[2] = {index / 6, index % 6};
    const QColor bright(0, 255, 0);
    const QColor dark(0, 90, 0);
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::black);
    const int size = image.width();
    for (int row = 0; row < 2; ++row) {
        const double top = row == 0 ? 1 : 9;
        for (int bar = 0; bar < 5; ++bar) {
            // Bars are two units wide with a gap of one, so the fifth runs from 13 to 15 and
            // leaves the same margin as the first.
            const double left = 1 + 3 * bar;
            p.fillRect(gridRect(left, top, left + 2, top + 6, size),
                       bar < lit[row] ? bright : dark);
        }
    }
}

// A square badge with a "V" across it.
void drawBadge(QImage& image, const QColor& fill, const QColor& letter) {
    const int size = image.width();
    QPainter p(&image);
    p.fillRect(image.rect(), fill.darker(160));
    // Leaves one unit of the darker fill showing as a border.
    p.fillRect(gridRect(1, 1, 15, 15, size), fill);
    QPainterPath v;
    v.moveTo(px(3, size), px(3, size));
    v.lineTo(px(5.5, size), px(3, size));
    v.lineTo(size / 2.0, px(10.5, size));
    // The right side is mirrored from the rounded left side, not rounded by itself, to keep the V
    // symmetric: at 24 pixels px(3) is 5 and its mirror 19, where px(13) would give 20.
    v.lineTo(size - px(5.5, size), px(3, size));
    v.lineTo(size - px(3, size), px(3, size));
    v.lineTo(size / 2.0 + px(1.25, size), px(13, size));
    v.lineTo(size / 2.0 - px(1.25, size), px(13, size));
    v.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing, size > 16);
    p.fillPath(v, letter);
}

}  // namespace

QImage drawTrayIcon(int index, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. An index that matches no branch below leaves the image
    // fully transparent.
    image.fill(Qt::transparent);
    if (index == recording::IconIdle)
        drawBadge(image, QColor(0, 60, 200), Qt::white);
    else if (index == recording::IconSaving)
        drawBadge(image, QColor(200, 0, 0), Qt::yellow);
    else if (index >= 0 && index < recording::IconIdle)
        drawLevelMeter(image, index);
    return image;
}

std::vector<QIcon> makeTrayIcons() {
    // QPixmap needs the QGuiApplication to exist, so this cannot run before it is created.
    std::vector<QIcon> icons(recording::IconCount);
    for (int index = 0; index < recording::IconCount; ++index)
        for (int size : Sizes)
            icons[index].addPixmap(QPixmap::fromImage(drawTrayIcon(index, size)));
    return icons;
}

}  // namespace vantrel::present
