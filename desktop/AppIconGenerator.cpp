// Draws the application icon (menus, launchers) at the given sizes:
// vantrel_icongen OUTDIR SIZE... writes OUTDIR/vantrel-SIZE.png.
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "present/AppIcon.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR SIZE...\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString path = dir + QStringLiteral("/vantrel-%1.png").arg(size);
        if (size < 8 || !vantrel::present::drawAppIcon(size).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
