/*
 * Builds the dialog and title fonts from family lists in order of preference; Qt takes the first
 * one installed, and the sans serif hint guides it when none is.
 */
#include "present/Look.h"

#include <QStringList>

namespace vantrel::present {

namespace {

QFont face(const QStringList& families) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

QFont dialogFace() {
    return face({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                 QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QFont titleFace() {
    return face({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                 QStringLiteral("DejaVu Sans")});
}

// pixels must be above zero, or Qt leaves the size unchanged.
QFont withPixelSize(QFont font, int pixels, bool bold) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace vantrel::present
