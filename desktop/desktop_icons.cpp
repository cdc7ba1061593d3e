// desktop_icons <folder>: writes the icons of both programs as PNG files for
// the desktop's icon theme, <folder>/<N>x<N>/apps/chimko.png and wingtap.png
// for each usual size N, from the same pictures the programs show: Chimko's
// icon resources (scaled down from the nearest larger one) and Wingtap's icon
// drawn for each size. Run by the build; install copies the folder into
// share/icons/hicolor.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>

#include "chimko/ui/clock_band.h"
#include "wingtap/ui/about_dlg.h"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

bool Save(const QImage& image, int size, const QString& folder, const char* name) {
    if (image.width() != size || image.height() != size) {
        std::fprintf(stderr, "desktop_icons: %s is %dx%d, not %dx%d\n", name, image.width(), image.height(),
                     size, size);
        return false;
    }
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
    const QString path = dir + QStringLiteral("/") + QString::fromLatin1(name) + QStringLiteral(".png");
    if (!QDir().mkpath(dir) || !image.save(path, "PNG")) {
        std::fprintf(stderr, "desktop_icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: desktop_icons <folder>\n");
        return 2;
    }
    // Drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);

    chimko::InitChimkoResources();
    const QIcon chimko = chimko::ChimkoAppIcon();
    bool ok = true;
    for (const int size : kSizes) {
        const QImage chimkoImage = chimko.pixmap(QSize(size, size)).toImage();
        ok = Save(chimkoImage, size, folder, "chimko") && ok;
        ok = Save(wingtap::WingtapIconPixmap(size).toImage(), size, folder, "wingtap") && ok;
    }
    return ok ? 0 : 1;
}
