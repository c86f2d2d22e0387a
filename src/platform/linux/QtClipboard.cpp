#include "platform/linux/QtClipboard.h"

#include "base/ResponsiveWait.h"
#include "platform/ImageEncoder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

const QString pngType = QStringLiteral("image/png");

} // namespace

Clipboard& Clipboard::system()
{
    static QtClipboard clipboard;
    return clipboard;
}

void QtClipboard::setImage(const QImage& image)
{
    // Encoded once, off the GUI thread, and offered as it is: given a decoded image, Qt would keep
    // it for as long as we own the clipboard and encode it afresh on the GUI thread for every
    // paste, which for a long scrolling capture freezes the application for seconds each time.
    const std::optional<QByteArray> png = ResponsiveWait::run([image] { return ImageEncoder::png(image); });
    if (!png)
        return;
    auto* data = new QMimeData;
    data->setData(pngType, *png);
    QGuiApplication::clipboard()->setMimeData(data);
}

void QtClipboard::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

QImage QtClipboard::image() const
{
    // What we offer ourselves is only the encoded image, which Qt does not decode for its owner.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasFormat(pngType) && !data->hasImage())
        return QImage::fromData(data->data(pngType), "PNG");
    return QGuiApplication::clipboard()->image();
}

QString QtClipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}
