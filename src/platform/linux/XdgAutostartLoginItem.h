#pragma once

#include "platform/LoginItemService.h"

#include <QString>

// Launch at login through an XDG autostart entry, $XDG_CONFIG_HOME/autostart/brimlow-desktop.desktop.
// A desktop that switched the entry off (Hidden=true, X-GNOME-Autostart-enabled=false)
// reads as waiting for the user's approval.
class XdgAutostartLoginItem : public LoginItemService {
public:
    XdgAutostartLoginItem(QString autostartDirectory, QString executablePath);

    static QString defaultAutostartDirectory();
    // The program the entry starts: the running one, unless it runs from the build tree and
    // an installed copy exists, which outlives the build tree.
    static QString preferredExecutable(const QString& running, const QString& installed, const QString& buildDirectory);

    LoginItemStatus status() const override;
    void registerItem() override;
    void unregisterItem() override;

    QString entryPath() const;
    // Exec= value with the path quoted so spaces, quotes and % reach the program unchanged.
    static QString execLine(const QString& executablePath);

private:
    bool executableExists() const;

    QString m_directory;
    QString m_executable;
};
