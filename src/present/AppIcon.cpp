/*
 * Paints the program icon with vector shapes. appIcon calls drawAppIcon afresh for each size, so
 * small icons are not shrunk from a large one. It needs a QGuiApplication, as it makes pixmaps.
 */
#include "present/AppIcon.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "present/Look.h"

namespace vantrel::present {

QImage drawAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 32 the factor is 0.5, and the coordinates below stay the same.
    p.scale(size / 64.0, size / 64.0);  // drawn on a 64-unit grid

    QLinearGradient face(0, 0, 0, 64);
    face.setColorAt(0, Accent);
    face.setColorAt(1, QColor(48, 48, 96));
    QPainterPath tile;
    tile.addRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    p.fillPath(tile, face);

    // The record button.
    p.setPen(QPen(Qt::white, 4));
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(QPointF(24, 32), 15, 15);

    // Two level bars, left and right channel, as in the tray while recording.
    p.setPen(Qt::NoPen);
    const int heights[2] = {36, 26};
    for (int i = 0; i < 2; ++i) {
        // The gradient spans the taller bar, 50 up to 14. The shorter bar ends at 24, or 0.72 of
        // the way, so it stops just past yellow.
        QLinearGradient bar(0, 50, 0, 14);
        bar.setColorAt(0, QColor(40, 200, 40));
        bar.setColorAt(0.7, QColor(230, 220, 40));
        bar.setColorAt(1, QColor(230, 60, 30));
        p.setBrush(bar);
        const qreal x = 44 + i * 9;
        p.drawRect(QRectF(x, 50 - heights[i], 6, heights[i]));
    }
    p.end();
    return image;
}

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(drawAppIcon(size)));
    return icon;
}

}  // namespace vantrel::present
