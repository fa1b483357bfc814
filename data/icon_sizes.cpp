// Writes the program's image at the icon theme's sizes: icon_sizes SOURCE FOLDER NAME SIZE...
// makes FOLDER/<size>x<size>/apps/NAME.png for each size. The build runs it, so
// the desktop's icons are always the image the program shows in its own windows.
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: icon_sizes SOURCE FOLDER NAME SIZE...\n");
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull()) {
        std::fprintf(stderr, "icon_sizes: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString name = QString::fromLocal8Bit(argv[3]) + QStringLiteral(".png");
    for (int index = 4; index < argc; ++index) {
        const int size = std::atoi(argv[index]);
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        const QImage icon = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (size <= 0 || !QDir().mkpath(folder) || !icon.save(folder + u'/' + name, "PNG")) {
            std::fprintf(stderr, "icon_sizes: cannot write the %s icon\n", argv[index]);
            return 1;
        }
    }
    return 0;
}
