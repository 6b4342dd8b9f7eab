// Writes the application icon for the desktop's icon theme, from the same drawing the windows use:
//   clivora-icongen OUTDIR SIZE...  ->  OUTDIR/<SIZE>x<SIZE>/apps/clivora.png
#include "ui/Icons.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <cstdio>

int main(int argc, char* argv[]) {
    // Runs during the build, where there may be no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: clivora-icongen OUTDIR SIZE...\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&ok);
        if (!ok || size < 8 || size > 1024) {
            std::fprintf(stderr, "clivora-icongen: bad size %s\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        const QString file = folder + QStringLiteral("/clivora.png");
        const QImage image = clivora::MakeIcon(clivora::TIcon::App, size).pixmap(size, size).toImage();
        if (image.size() != QSize(size, size) || !QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "clivora-icongen: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
