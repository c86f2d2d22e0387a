#pragma once

#include "platform/LoginItemService.h"

#include <QString>

// Launch at login through an XDG autostart entry, $XDG_CONFIG_HOME/autostart/brimlow-desktop.desktop.
// A desktop that switched the entry off (Hidden=true, X-GNOME-Autostart-enabled=false)
// reads as waiting for the user's approval. An entry whose program is a brimlow-desktop
// binary at another path reads as not registered, and registering re-points just that path.
// Any other entry (a wrapper script, a shell line, a delay) is the user's own way of
// starting this program: it reads as enabled and is never rewritten.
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
    // Where in an Exec= value, as written in the file, the binary it starts stands: its first
    // word, after an optional `env VAR=value …` prefix. Empty when there is no such word.
    struct ProgramWord {
        qsizetype start = 0;
        qsizetype length = 0;
        QString program; // unquoted and unescaped
    };
    static ProgramWord programWordOf(const QString& execValue);

private:
    enum class EntryState { absent, switchedOff, startsThisProgram, startsAnotherProgram, writtenByTheUser };
    struct Entry {
        EntryState state = EntryState::absent;
        QByteArray text;
        // The Exec value's place in text, and the program word's place in that value.
        qsizetype execValueStart = -1;
        qsizetype execValueLength = 0;
        ProgramWord program;
    };
    Entry readEntry() const;
    EntryState entryState() const { return readEntry().state; }
    bool executableExists() const;
    void writeEntry(const QByteArray& text) const;

    QString m_directory;
    QString m_executable;
};
