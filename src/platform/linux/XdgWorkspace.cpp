/*
 * Implements the Workspace operations for freedesktop desktops. Revealing files asks the session
 * bus's file manager service to show and select them, and falls back to opening the first file's
 * folder. URLs go to the desktop's default handler, and activation raises the active window.
 */
#include "platform/linux/XdgWorkspace.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QWidget>

Workspace& Workspace::system()
{
    static XdgWorkspace workspace;
    return workspace;
}

void XdgWorkspace::revealFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QStringList uris;
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(path).toString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("ShowItems"));
        call << uris << QString();
        // Waits at most two seconds for the file manager. An error reply or a timeout leads to the
        // folder fallback below.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()));
}

bool XdgWorkspace::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void XdgWorkspace::activateApplication()
{
    if (QWidget* window = QApplication::activeWindow()) {
        window->raise();
        window->activateWindow();
    }
}
