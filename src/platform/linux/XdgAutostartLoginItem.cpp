/*
 * Manages this application's XDG autostart desktop entry. status reads the entry and classifies it
 * against the executable the service holds. registerItem writes a fresh entry or, when the entry
 * starts another copy, replaces only the program word of its Exec value. unregisterItem deletes
 * the file. readEntry keeps the file's bytes together with the offsets of the Exec value and of
 * the program word inside it; execWords computes these by mapping each unescaped character back to
 * where it was written. A single instance, created on the first call to system(), serves the
 * process.
 */
#include "platform/linux/XdgAutostartLoginItem.h"

#include "BuildConfig.h"
#include "base/AtomicFile.h"
#include "base/XdgPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>

XdgAutostartLoginItem::XdgAutostartLoginItem(QString autostartDirectory, QString executablePath)
    : m_directory(std::move(autostartDirectory))
    , m_executable(std::move(executablePath))
{
}

QString XdgAutostartLoginItem::defaultAutostartDirectory()
{
    return XdgPaths::configHome() + QStringLiteral("/autostart");
}

// If the running binary lies inside the build directory, compared after resolving links, the
// installed executable is used when it exists and is executable. For example, /src/build/bin/app
// with build /src/build picks the installed path. The added slash stops /src/build2 from matching.
// A build directory that does not resolve gives an empty string and turns the switch off.
QString XdgAutostartLoginItem::preferredExecutable(
    const QString& running, const QString& installed, const QString& buildDirectory)
{
    const QString build = QFileInfo(buildDirectory).canonicalFilePath();
    const QString runningPath = QFileInfo(running).canonicalFilePath();
    const bool fromBuildTree = !build.isEmpty() && runningPath.startsWith(build + QLatin1Char('/'));
    const QFileInfo installedInfo(installed);
    if (fromBuildTree && installedInfo.isFile() && installedInfo.isExecutable())
        return installedInfo.absoluteFilePath();
    return running;
}

LoginItemService& LoginItemService::system()
{
    // Built on the first call. Before a QCoreApplication exists, the path comes from resolving
    // /proc/self/exe.
    static XdgAutostartLoginItem service(XdgAutostartLoginItem::defaultAutostartDirectory(),
        XdgAutostartLoginItem::preferredExecutable(QCoreApplication::instance()
                ? QCoreApplication::applicationFilePath()
                : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
            QStringLiteral(BRIMLOW_INSTALLED_EXECUTABLE), QStringLiteral(BRIMLOW_BUILD_DIR)));
    return service;
}

QString XdgAutostartLoginItem::entryPath() const
{
    return m_directory + QStringLiteral("/brimlow-desktop.desktop");
}

// An empty path counts as missing.
bool XdgAutostartLoginItem::executableExists() const
{
    const QFileInfo info(m_executable);
    return !m_executable.isEmpty() && info.isFile() && info.isExecutable();
}

// Parses line by line and keeps the original bytes in entry.text for editing in place. Only keys
// inside the [Desktop Entry] group count; any later group header ends it. Hidden=true or
// X-GNOME-Autostart-enabled=false switches the entry off whatever Exec says. If Exec appears
// twice, the last one wins. An unreadable or missing file returns a default-constructed Entry.
XdgAutostartLoginItem::Entry XdgAutostartLoginItem::readEntry() const
{
    Entry entry;
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return entry;
    entry.text = file.readAll();
    bool inMainGroup = false;
    bool switchedOff = false;
    qsizetype lineStart = 0;
    while (lineStart < entry.text.size()) {
        qsizetype lineEnd = entry.text.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = entry.text.size();
        const QByteArray raw = entry.text.mid(lineStart, lineEnd - lineStart);
        // Saved before lineStart moves past the newline, so the Exec offsets are relative to the
        // whole file.
        const qsizetype rawStart = lineStart;
        lineStart = lineEnd + 1;
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype eq = raw.indexOf('=');
        if (!inMainGroup || eq < 0)
            continue;
        const QByteArray key = raw.left(eq).trimmed();
        const QByteArray value = raw.mid(eq + 1).trimmed();
        if ((key == "Hidden" && value.toLower() == "true")
            || (key == "X-GNOME-Autostart-enabled" && value.toLower() == "false"))
            switchedOff = true;
        if (key == "Exec") {
            // Skips the spaces after '=' so that execValueStart lands on the first byte of the
            // trimmed value. For "Exec=  app --x " starting at byte 40, valueStart is 7,
            // execValueStart is 47 and the length is 7, which leaves trailing spaces or '\r'
            // outside the range.
            qsizetype valueStart = eq + 1;
            while (valueStart < raw.size() && QChar::isSpace(uchar(raw[valueStart])))
                ++valueStart;
            entry.execValueStart = rawStart + valueStart;
            entry.execValueLength = value.size();
            entry.program = programWordOf(QString::fromUtf8(value));
        }
    }
    const QString& program = entry.program.program;
    const QString canonical = QFileInfo(program).canonicalFilePath();
    // Switched off takes precedence. Next, a program equal to the executable, or resolving to the
    // same file, starts this one. An empty program, or an absolute path ending in the file name
    // written below, counts as another copy. Anything else is a command the user wrote.
    if (switchedOff)
        entry.state = EntryState::switchedOff;
    else if (!program.isEmpty()
        && (program == m_executable
            // The same program reached through a link counts as this one.
            || (!canonical.isEmpty() && canonical == QFileInfo(m_executable).canonicalFilePath())))
        entry.state = EntryState::startsThisProgram;
    else if (program.isEmpty()
        || (QFileInfo(program).isAbsolute() && QFileInfo(program).fileName() == QLatin1String("brimlow-desktop")))
        entry.state = EntryState::startsAnotherProgram;
    else
        entry.state = EntryState::writtenByTheUser;
    return entry;
}

// A user-written entry counts as enabled, like one starting this program. An entry of another copy
// maps to notRegistered, so registering repoints it. Without the executable, the entry is not
// read.
LoginItemStatus XdgAutostartLoginItem::status() const
{
    if (!executableExists())
        return LoginItemStatus::notFound;
    switch (entryState()) {
    case EntryState::absent:
    case EntryState::startsAnotherProgram:
        return LoginItemStatus::notRegistered;
    case EntryState::switchedOff:
        return LoginItemStatus::requiresApproval;
    case EntryState::startsThisProgram:
    case EntryState::writtenByTheUser:
        break;
    }
    return LoginItemStatus::enabled;
}

bool XdgAutostartLoginItem::startsAnotherProgram() const
{
    return executableExists() && entryState() == EntryState::startsAnotherProgram;
}

namespace {

struct ExecWord {
    qsizetype start; // in the value as written in the file
    qsizetype end;
    QString text; // unquoted and unescaped
};

// Splits an Exec= value as a desktop launches it: the string escapes of desktop entry
// values first, then the Exec key's own quoting. Each word keeps where it stands in the
// value as written, so one word can be replaced and every other byte kept.
QList<ExecWord> execWords(const QString& execValue)
{
    QString value;
    QList<qsizetype> writtenAt; // value[i] comes from execValue[writtenAt[i]]
    // writtenAt[i] is the index in execValue where value[i] was written. For a two-character
    // escape such as \s, that is the backslash. A lone trailing backslash is kept as is.
    for (qsizetype i = 0; i < execValue.size(); ++i) {
        writtenAt.append(i);
        const QChar c = execValue[i];
        if (c != QLatin1Char('\\') || i + 1 == execValue.size()) {
            value += c;
            continue;
        }
        const QChar next = execValue[++i];
        value += next == QLatin1Char('s') ? QChar(u' ')
            : next == QLatin1Char('n')    ? QChar(u'\n')
            : next == QLatin1Char('t')    ? QChar(u'\t')
            : next == QLatin1Char('r')    ? QChar(u'\r')
                                          : next;
    }
    // A sentinel, so a word that ends at the end of value maps to execValue.size().
    writtenAt.append(execValue.size());

    QList<ExecWord> words;
    qsizetype i = 0;
    while (i < value.size()) {
        if (value[i].isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        QString text;
        // Inside quotes a backslash keeps the next character literally. The span includes both
        // quotes. An unclosed quote runs to the end.
        if (value[i] == QLatin1Char('"')) {
            for (++i; i < value.size() && value[i] != QLatin1Char('"'); ++i) {
                if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
                    ++i;
                text += value[i];
            }
            i = std::min(i + 1, value.size());
        } else {
            for (; i < value.size() && !value[i].isSpace(); ++i)
                text += value[i];
        }
        // %% becomes % only after unquoting; other field codes such as %u stay. For example, "/a
        // b/app" --x gives {0, 10, /a b/app} and {11, 14, --x}.
        words.append({ writtenAt[start], writtenAt[i], text.replace(QStringLiteral("%%"), QStringLiteral("%")) });
    }
    return words;
}

} // namespace

QString XdgAutostartLoginItem::programOf(const QString& execValue)
{
    const QList<ExecWord> words = execWords(execValue);
    return words.isEmpty() ? QString() : words.first().text;
}

// When the first word is env under any path, this skips the NAME=VALUE words after it. A word
// starting with '-' stops the skip and becomes the program word. "env LANG=C /usr/bin/app" gives
// /usr/bin/app with its span. env followed only by assignments gives an empty ProgramWord.
XdgAutostartLoginItem::ProgramWord XdgAutostartLoginItem::programWordOf(const QString& execValue)
{
    const QList<ExecWord> words = execWords(execValue);
    qsizetype index = 0;
    if (!words.isEmpty() && QFileInfo(words.first().text).fileName() == QLatin1String("env")) {
        // env's own assignments come before the program it starts.
        for (index = 1; index < words.size() && words[index].text.contains(QLatin1Char('='))
             && !words[index].text.startsWith(QLatin1Char('-'));
             ++index) { }
    }
    if (index >= words.size())
        return {};
    const ExecWord& word = words[index];
    return { word.start, word.end - word.start, word.text };
}

// Backslashes added by the first step are doubled again by the second. So /a"b becomes /a\"b, then
// /a\\"b, returned inside quotes. execWords undoes both steps.
QString XdgAutostartLoginItem::execLine(const QString& executablePath)
{
    // Quoting rule of the Exec key, then the string escaping of desktop entry values.
    QString quoted;
    for (const QChar c : executablePath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Creates the folder first. Another copy's entry is edited in place. Any other existing entry,
// whether switched off, user-written or this program's own, is overwritten with a fresh one.
void XdgAutostartLoginItem::registerItem()
{
    if (!executableExists())
        throw AppError(QStringLiteral("The application's executable could not be found."));
    if (!QDir().mkpath(m_directory))
        throw AppError(QStringLiteral("The folder “%1” could not be created.").arg(m_directory));
    const Entry existing = readEntry();
    if (existing.state == EntryState::startsAnotherProgram && !existing.program.program.isEmpty()) {
        // Another copy's entry: only the program's path changes, so the user's arguments,
        // environment, delay and desktop list stay as they were.
        const QString value = QString::fromUtf8(existing.text.mid(existing.execValueStart, existing.execValueLength));
        // program.start and length count characters of the value as written, so they index value
        // directly. For example, in env A=1 /old/app --x the span 8..16 is replaced by the quoted
        // new path.
        const QString repointed = value.left(existing.program.start) + execLine(m_executable)
            + value.mid(existing.program.start + existing.program.length);
        writeEntry(existing.text.left(existing.execValueStart) + repointed.toUtf8()
            + existing.text.mid(existing.execValueStart + existing.execValueLength));
        return;
    }
    const QByteArray entry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=BrimlowDesktop\n"
                             "Comment=Screenshots, scrolling captures and screen recordings\n"
                             "Exec="
        + execLine(m_executable).toUtf8()
        + "\n"
          "Icon=brimlow-desktop\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
    writeEntry(entry);
}

// Wraps AtomicFile's error so the message names the login item.
void XdgAutostartLoginItem::writeEntry(const QByteArray& text) const
{
    try {
        AtomicFile::write(entryPath(), text);
    } catch (const AppError& error) {
        throw AppError(QStringLiteral("The login item could not be written: %1").arg(error.localizedDescription()));
    }
}

void XdgAutostartLoginItem::unregisterItem()
{
    QFile file(entryPath());
    // A file that is already missing is not an error. Any entry at this path is removed, including
    // a user-written or switched-off one.
    if (file.exists() && !file.remove())
        throw AppError(QStringLiteral("The login item could not be removed: %1").arg(file.errorString()));
}
