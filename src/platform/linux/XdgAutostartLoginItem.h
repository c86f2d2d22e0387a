#pragma once

#include "platform/LoginItemService.h"

#include <QString>

// Launch at login through an XDG autostart entry, $XDG_CONFIG_HOME/autostart/brimlow-desktop.desktop.
// A desktop that switched the entry off (Hidden=true, X-GNOME-Autostart-enabled=false)
// reads as waiting for the user's approval; an entry that starts another program than this
// one reads as not registered.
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
    bool startsAnotherProgram() const override;

    QString entryPath() const;
    // Exec= value with the path quoted so spaces, quotes and % reach the program unchanged.
    static QString execLine(const QString& executablePath);
    // The program an Exec= value starts (its first argument, unquoted); empty for none.
    static QString programOf(const QString& execValue);

private:
    enum class EntryState { absent, switchedOff, startsThisProgram, startsAnotherProgram };
    EntryState entryState() const;
    bool executableExists() const;

    QString m_directory;
    QString m_executable;
};
