// Writes the application icon as PNG files for the freedesktop icon theme: OUT/NxN/apps/quadrel.png for each size
// given, drawn by the same code as the dialog's window icon.
#include "app/artwork.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT SIZE...\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (size <= 0 || !QDir().mkpath(folder) || !AppIconImage(size).save(folder + QStringLiteral("/quadrel.png"))) {
            std::fprintf(stderr, "%s: cannot write the %s pixel icon under %s\n", argv[0], argv[i], argv[1]);
            return 1;
        }
    }
    return 0;
}
