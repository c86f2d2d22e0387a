#include "platform/linux/XdgAutostartLoginItem.h"

#include "BuildConfig.h"
#include "base/AtomicFile.h"
#include "base/XdgPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

XdgAutostartLoginItem::XdgAutostartLoginItem(QString autostartDirectory, QString executablePath)
    : m_directory(std::move(autostartDirectory))
    , m_executable(std::move(executablePath))
{
}

QString XdgAutostartLoginItem::defaultAutostartDirectory()
{
    return XdgPaths::configHome() + QStringLiteral("/autostart");
}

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

bool XdgAutostartLoginItem::executableExists() const
{
    const QFileInfo info(m_executable);
    return !m_executable.isEmpty() && info.isFile() && info.isExecutable();
}

XdgAutostartLoginItem::EntryState XdgAutostartLoginItem::entryState() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return EntryState::absent;
    bool inMainGroup = false;
    QString program;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if ((key == QLatin1String("Hidden") && value.toLower() == QLatin1String("true"))
            || (key == QLatin1String("X-GNOME-Autostart-enabled") && value.toLower() == QLatin1String("false")))
            return EntryState::switchedOff;
        if (key == QLatin1String("Exec"))
            program = programOf(value);
    }
    if (program == m_executable)
        return EntryState::startsThisProgram;
    // The same program reached through a link counts as this one.
    const QString canonical = QFileInfo(program).canonicalFilePath();
    if (!program.isEmpty() && !canonical.isEmpty() && canonical == QFileInfo(m_executable).canonicalFilePath())
        return EntryState::startsThisProgram;
    return EntryState::startsAnotherProgram;
}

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
        break;
    }
    return LoginItemStatus::enabled;
}

bool XdgAutostartLoginItem::startsAnotherProgram() const
{
    return executableExists() && entryState() == EntryState::startsAnotherProgram;
}

QString XdgAutostartLoginItem::programOf(const QString& execValue)
{
    // The string escapes of desktop entry values first, then the Exec key's own quoting.
    QString value;
    for (qsizetype i = 0; i < execValue.size(); ++i) {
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
    QString program;
    if (value.startsWith(QLatin1Char('"'))) {
        for (qsizetype i = 1; i < value.size() && value[i] != QLatin1Char('"'); ++i) {
            if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
                ++i;
            program += value[i];
        }
    } else {
        program = value.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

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

void XdgAutostartLoginItem::registerItem()
{
    if (!executableExists())
        throw AppError(QStringLiteral("The application's executable could not be found."));
    if (!QDir().mkpath(m_directory))
        throw AppError(QStringLiteral("The folder “%1” could not be created.").arg(m_directory));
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
    try {
        AtomicFile::write(entryPath(), entry);
    } catch (const AppError& error) {
        throw AppError(QStringLiteral("The login item could not be written: %1").arg(error.localizedDescription()));
    }
}

void XdgAutostartLoginItem::unregisterItem()
{
    QFile file(entryPath());
    if (file.exists() && !file.remove())
        throw AppError(QStringLiteral("The login item could not be removed: %1").arg(file.errorString()));
}
