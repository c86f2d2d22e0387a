#include "platform/linux/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

Clipboard& Clipboard::system()
{
    static QtClipboard clipboard;
    return clipboard;
}

void QtClipboard::setImage(const QImage& image)
{
    QGuiApplication::clipboard()->setImage(image);
}

void QtClipboard::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

QImage QtClipboard::image() const
{
    return QGuiApplication::clipboard()->image();
}

QString QtClipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}
