#include "base/TintedSvgIcon.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QIcon TintedSvgIcon::render(const QString& resourcePath, const QColor& color, std::span<const int> pixelSizes)
{
    // Buttons ask again on every repaint of their state; a drawing is rendered once per colour.
    static QHash<QString, QIcon> cache;
    const QString key = resourcePath + QLatin1Char('/') + color.name(QColor::HexArgb);
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return QIcon();
    // The renderer knows no current colour of its own: it is written into the drawing.
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    if (color.alpha() < 255)
        svg.replace("<svg ", QStringLiteral("<svg opacity=\"%1\" ").arg(color.alphaF()).toLatin1());
    QSvgRenderer renderer(svg);
    QIcon icon;
    for (int size : pixelSizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(pixmap);
    }
    cache.insert(key, icon);
    return icon;
}
