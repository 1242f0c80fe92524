/*
 * Draws tray icons and checks single pixels for the colours that the meter and the two badges must
 * show; at() turns a place on a 16-pixel grid into a pixel at any size. The first two tests call
 * drawTrayIcon directly at 16 and 32 pixels. The last one asks makeTrayIcons for pixmaps and
 * requires them to equal the drawn images, so a size scaled and blurred from another would fail.
 */
#include "present/TrayIconSet.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <cmath>

#include "recording/LevelIcon.h"

using namespace vantrel::recording;
using namespace vantrel::present;

namespace {

const QRgb Black = qRgb(0, 0, 0);
// Green from 140 to 200 counts as neither bright nor dark, so a pixel blended from a lit bar and
// the black beside it can fail both checks.
bool isBright(QRgb c) { return qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60; }
bool isDark(QRgb c) { return qGreen(c) > 40 && qGreen(c) < 140 && qRed(c) < 30 && qBlue(c) < 30; }

// A point given on the 16-pixel grid, at any size.
QRgb at(const QImage& image, double x, double y) {
    // At 16 pixels the point (3.5, 4) is pixel (3, 4); at 32 the scale is 2 and it becomes pixel
    // (7, 8).
    const double scale = image.width() / 16.0;
    return image.pixel(int(std::floor(x * scale)), int(std::floor(y * scale)));
}

}  // namespace

TEST(TrayIconSet, LevelMeterLightsTheFirstBarsOfEachRow) {
    struct Case {
        int left, right;
    };  // lit bars, upper (left) and lower (right)
    const Case cases[] = {{0, 0}, {1, 0}, {0, 1}, {3, 3}, {2, 4}, {5, 0}, {5, 5}};
    for (int size : {16, 32}) {
        for (const Case& c : cases) {
            // The index is a two-digit number in base 6, upper row first: 2 and 4 lit bars give 6
            // * 2 + 4 = 16, and two full rows give 35.
            const int index = 6 * c.left + c.right;
            const QImage image = drawTrayIcon(index, size);
            ASSERT_EQ(image.size(), QSize(size, size));
            for (int row = 0; row < 2; ++row) {
                const int lit = row == 0 ? c.left : c.right;
                const double y = row == 0 ? 4 : 12;
                for (int bar = 0; bar < 5; ++bar) {
                    const QRgb pixel = at(image, 2 + 3 * bar, y);
                    EXPECT_TRUE(bar < lit ? isBright(pixel) : isDark(pixel))
                        << "size " << size << " icon " << index << " row " << row << " bar " << bar;
                }
                EXPECT_EQ(at(image, 3.5, y), Black) << "gap, icon " << index;
            }
            EXPECT_EQ(at(image, 8, 8), Black) << "between the rows, icon " << index;
        }
    }
}

TEST(TrayIconSet, BadgesAreBlueIdleAndRedSaving) {
    struct Case {
        int index;
        bool (*fill)(QRgb);
        bool (*letter)(QRgb);
    };
    const Case cases[] = {
        {IconIdle, [](QRgb c) { return qBlue(c) > 150 && qRed(c) < 80 && qGreen(c) < 120; },
         [](QRgb c) { return qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230; }},
        {IconSaving, [](QRgb c) { return qRed(c) > 150 && qGreen(c) < 60 && qBlue(c) < 60; },
         [](QRgb c) { return qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) < 60; }},
    };
    for (int size : {16, 32}) {
        for (const Case& c : cases) {
            const QImage image = drawTrayIcon(c.index, size);
            EXPECT_TRUE(c.fill(at(image, 2.5, 2.5)))
                << "fill, size " << size << " icon " << c.index;
            EXPECT_TRUE(c.fill(at(image, 8, 14.5))) << "fill below the letter";
            EXPECT_TRUE(c.letter(at(image, 8, 11.5)))
                << "letter, size " << size << " icon " << c.index;
        }
    }
}

// Every tray size is drawn for itself: no scaled, blurred pixels.
TEST(TrayIconSet, EachSizeIsDrawnSharp) {
    // QPixmap needs a QGuiApplication, which goes on referring to argc and argv, so both are
    // declared before it and outlive it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const std::vector<QIcon> icons = makeTrayIcons();
    ASSERT_EQ(icons.size(), std::size_t(IconCount));
    for (int size : {16, 22, 24, 32, 48}) {
        for (int index : {0, 14, 35}) {
            // Images of different formats compare as unequal, so both sides are converted to the
            // same one first.
            const QImage image =
                icons[index].pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(image.size(), QSize(size, size));
            EXPECT_EQ(image, drawTrayIcon(index, size).convertToFormat(QImage::Format_ARGB32));
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const QRgb p = image.pixel(x, y);
                    ASSERT_TRUE(p == Black || isBright(p) || isDark(p))
                        << "size " << size << " icon " << index << " at " << x << "," << y;
                }
        }
    }
}
