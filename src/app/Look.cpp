/*
 * Builds the program's fonts from lists of families, which Qt tries in order; the sans-serif hint
 * steers the choice when none is installed. WithPixelSize works on its own copy, so the caller's
 * font stays unchanged.
 */
#include "app/Look.h"

#include <QStringList>

namespace vantrel::app {

namespace {

QFont Face(const QStringList& families) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

QFont DialogFace() {
    return Face({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                 QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QFont TitleFace() {
    return Face({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                 QStringLiteral("DejaVu Sans")});
}

QFont WithPixelSize(QFont font, int pixels, bool bold) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace vantrel::app
