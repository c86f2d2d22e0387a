// Renders the application's SVG icon as a square PNG of one size, for the icon theme.
// Usage: render-icon <input.svg> <size> <output.png>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Exit code 2 means the arguments were wrong, and 1 means the SVG could not be read or the PNG
// could not be written.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool sizeOk = false;
    // Four entries means the program name plus three arguments. With any other count, sizeOk stays
    // false and usage is printed. "48" gives 48, while "abc" and "-5" are both rejected.
    const int size = args.size() == 4 ? args[2].toInt(&sizeOk) : 0;
    if (!sizeOk || size <= 0) {
        std::fprintf(stderr, "usage: render-icon <input.svg> <size> <output.png>\n");
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "render-icon: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The transparent fill keeps the parts the SVG leaves unpainted clear in the PNG.
    image.fill(Qt::transparent);
    {
        // The painter sits in its own block so it finishes painting before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(0, 0, size, size));
    }
    if (!image.save(args[3], "PNG")) {
        std::fprintf(stderr, "render-icon: cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    return 0;
}
