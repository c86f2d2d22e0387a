#include "Settings/AppSettings.h"

#include "Settings/LaunchAtLoginManager.h"
#include "base/CaseTable.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/DesktopTerms.h"
#include "platform/LoginItemService.h"

#include <QDir>
#include <QStandardPaths>

#include <tuple>
#include <type_traits>

namespace {

const QString launchAtLoginStatusKey = QStringLiteral("launchAtLoginStatus");

struct LoginStatusName {
    LoginItemStatus key;
    const char* name;
};

constexpr std::array<LoginItemStatus, 4> allLoginStatuses { LoginItemStatus::notRegistered, LoginItemStatus::enabled,
    LoginItemStatus::requiresApproval, LoginItemStatus::notFound };
constexpr std::array<LoginStatusName, 4> loginStatusNames { {
    { LoginItemStatus::notRegistered, "notRegistered" },
    { LoginItemStatus::enabled, "enabled" },
    { LoginItemStatus::requiresApproval, "requiresApproval" },
    { LoginItemStatus::notFound, "notFound" },
} };
static_assert(CaseTable::coversEachOnce(loginStatusNames, allLoginStatuses));

} // namespace

// The shortcuts GNOME, KDE Plasma and Xfce bind out of the box that a user is likely to pick
// for a capture: the screenshot keys, the screen recorder, the launcher, the run dialog,
// log-out, the window switcher and the screen lock. Key 105 is the PC keyboard's Print key
// and key 59 the logo key (Super) on its own.
const AppSettings::KnownConflict AppSettings::knownSystemConflicts[10] = {
    { 105, 0x000, u"Screenshot (Print)" },
    { 105, 0x200, u"Screenshot of the screen or an area (Shift+Print)" },
    { 105, 0x800, u"Window screenshot (Alt+Print)" },
    { 105, 0x100, u"Screenshot to the clipboard (Ctrl+Print)" },
    { 15, 0xB00, u"Screen recorder (Ctrl+Alt+Shift+R)" },
    { 59, 0x000, u"Activities and application launcher (Super)" },
    { 120, 0x800, u"Run a command (Alt+F2)" },
    { 117, 0x900, u"Log out (Ctrl+Alt+Del)" },
    { 48, 0x800, u"Window switcher (Alt+Tab)" },
    { 37, 0x1000, u"Lock the screen (Super+L)" },
};

template <typename T> struct AppSettings::Setting {
    QLatin1String key;
    T AppSettings::*member;
    void (AppSettings::*changed)();
    // The reading rule: the stored value when it reads as one.
    std::optional<T> (*read)(const UserDefaults& defaults, const QString& key);
    // A function, as the save folder's depends on the desktop at the time of reading.
    T (*fallback)();
    // What is written. Equal stored forms are the same setting: a binding's own equality leaves
    // out `enabled`, its stored form does not.
    UserDefaults::Value (*stored)(const T& value);
    // Posted after the signal, for observers outside Qt's signals.
    const QString* notification = nullptr;
};

namespace {

// Reading rules.
std::optional<bool> anyTruth(const UserDefaults& d, const QString& key)
{
    if (!d.contains(key))
        return std::nullopt;
    return d.boolValue(key);
}
std::optional<bool> storedBool(const UserDefaults& d, const QString& key)
{
    return d.boolObject(key);
}
std::optional<double> number(const UserDefaults& d, const QString& key)
{
    return d.doubleValue(key);
}
std::optional<qint64> wholeNumber(const UserDefaults& d, const QString& key)
{
    return d.integerValue(key);
}
std::optional<QString> text(const UserDefaults& d, const QString& key)
{
    return d.string(key);
}
std::optional<ImageFormat> formatName(const UserDefaults& d, const QString& key)
{
    if (const auto raw = d.string(key))
        return ImageFormats::fromStored(*raw);
    return std::nullopt;
}
// A file that does not decode as a whole falls back to the default bindings.
std::optional<HotkeyMap> hotkeyData(const UserDefaults& d, const QString& key)
{
    if (const auto data = d.data(key))
        return HotkeyBindings::decode(*data);
    return std::nullopt;
}

// Written forms.
template <typename T> UserDefaults::Value asItself(const T& value)
{
    return UserDefaults::Value(value);
}
UserDefaults::Value asName(const ImageFormat& value)
{
    return ImageFormats::rawValue(value);
}
UserDefaults::Value asData(const HotkeyMap& value)
{
    return HotkeyBindings::encode(value);
}

} // namespace

struct AppSettings::Table {
    static const auto& rows()
    {
        using S = AppSettings;
        static const auto table
            = std::make_tuple(Setting<bool> { QLatin1String("captureAllDisplays"), &S::m_captureAllDisplays,
                                  &S::captureAllDisplaysChanged, anyTruth, [] { return false; }, asItself<bool> },
                Setting<ImageFormat> { QLatin1String("format"), &S::m_format, &S::formatChanged, formatName,
                    [] { return ImageFormat::png; }, asName },
                Setting<double> { QLatin1String("jpegQuality"), &S::m_jpegQuality, &S::jpegQualityChanged, number,
                    [] { return 0.85; }, asItself<double> },
                Setting<QString> { QLatin1String("destinationPath"), &S::m_destinationPath, &S::destinationPathChanged,
                    text, defaultDestinationPath, asItself<QString> },
                Setting<bool> { QLatin1String("openEditorAfterCapture"), &S::m_openEditorAfterCapture,
                    &S::openEditorAfterCaptureChanged, storedBool, [] { return true; }, asItself<bool> },
                Setting<bool> { QLatin1String("showCursorInCaptures"), &S::m_showCursorInCaptures,
                    &S::showCursorInCapturesChanged, storedBool, [] { return false; }, asItself<bool> },
                Setting<bool> { QLatin1String("revealAfterSave"), &S::m_revealAfterSave, &S::revealAfterSaveChanged,
                    storedBool, [] { return true; }, asItself<bool> },
                Setting<qint64> { QLatin1String("recordFPS"), &S::m_recordFPS, &S::recordFPSChanged, wholeNumber,
                    [] { return qint64(30); }, asItself<qint64> },
                Setting<bool> { QLatin1String("recordMicDefault"), &S::m_recordMicDefault, &S::recordMicDefaultChanged,
                    storedBool, [] { return false; }, asItself<bool> },
                Setting<bool> { QLatin1String("recordSystemAudioDefault"), &S::m_recordSystemAudioDefault,
                    &S::recordSystemAudioDefaultChanged, storedBool, [] { return true; }, asItself<bool> },
                Setting<bool> { QLatin1String("hasCompletedOnboarding"), &S::m_hasCompletedOnboarding,
                    &S::hasCompletedOnboardingChanged, anyTruth, [] { return false; }, asItself<bool> },
                Setting<bool> { QLatin1String("hasConfiguredLaunchAtLogin"), &S::m_hasConfiguredLaunchAtLogin,
                    &S::hasConfiguredLaunchAtLoginChanged, anyTruth, [] { return false; }, asItself<bool> },
                Setting<HotkeyMap> { QLatin1String("hotkeys"), &S::m_hotkeys, &S::hotkeysChanged, hotkeyData,
                    HotkeyBindings::defaults, asData, &S::hotkeysChangedNotification });
        return table;
    }
};

template <typename F> void AppSettings::forEachSetting(F&& visit)
{
    std::apply([&visit](const auto&... setting) { (visit(setting), ...); }, Table::rows());
}

AppSettings::AppSettings(
    UserDefaults& defaults, LoginItemService& loginItems, NotificationCenter& notifications, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_loginItems(loginItems)
    , m_notifications(notifications)
{
    forEachSetting([this](const auto& setting) { take(setting, false); });
    // Another process (a second instance, an editor) changed the file: take its values in as
    // if read at creation, tell observers, and write nothing back.
    connect(&m_defaults, &UserDefaults::valuesChangedOutside, this, [this](const QStringList& keys) {
        for (const QString& key : keys)
            read(key, true);
    });

    m_isSyncingLaunchAtLogin = true;
    m_launchAtLogin = m_loginItems.status() == LoginItemStatus::enabled;
    m_isSyncingLaunchAtLogin = false;
}

AppSettings& AppSettings::shared()
{
    static AppSettings* settings
        = new AppSettings(UserDefaults::standard(), LoginItemService::system(), NotificationCenter::defaultCenter());
    return *settings;
}

template <typename T> void AppSettings::take(const Setting<T>& setting, bool announce)
{
    std::optional<T> found = setting.read(m_defaults, QString(setting.key));
    T value = found ? std::move(*found) : setting.fallback();
    if (setting.stored(this->*setting.member) == setting.stored(value))
        return;
    this->*setting.member = std::move(value);
    if (!announce)
        return;
    Q_EMIT(this->*setting.changed)();
    if (setting.notification)
        m_notifications.post(*setting.notification);
}

void AppSettings::read(const QString& key, bool announce)
{
    forEachSetting([&](const auto& setting) {
        if (key == setting.key)
            take(setting, announce);
    });
}

template <typename T> void AppSettings::assign(T AppSettings::*member, T value)
{
    forEachSetting([&](const auto& setting) {
        if constexpr (std::is_same_v<std::decay_t<decltype(setting)>, Setting<T>>) {
            if (setting.member != member)
                return;
            this->*member = std::move(value);
            Q_EMIT(this->*setting.changed)();
            m_defaults.set(QString(setting.key), setting.stored(this->*member));
            if (setting.notification)
                m_notifications.post(*setting.notification);
        }
    });
}

QString AppSettings::defaultDestinationPath()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return QDir::cleanPath(pictures + QStringLiteral("/BrimlowDesktop"));
}

void AppSettings::setCaptureAllDisplays(bool value)
{
    assign(&AppSettings::m_captureAllDisplays, value);
}

void AppSettings::setFormat(ImageFormat value)
{
    assign(&AppSettings::m_format, value);
}

void AppSettings::setJpegQuality(double value)
{
    assign(&AppSettings::m_jpegQuality, value);
}

void AppSettings::setDestinationPath(const QString& value)
{
    assign(&AppSettings::m_destinationPath, value);
}

void AppSettings::setOpenEditorAfterCapture(bool value)
{
    assign(&AppSettings::m_openEditorAfterCapture, value);
}

void AppSettings::setShowCursorInCaptures(bool value)
{
    assign(&AppSettings::m_showCursorInCaptures, value);
}

void AppSettings::setRevealAfterSave(bool value)
{
    assign(&AppSettings::m_revealAfterSave, value);
}

void AppSettings::setRecordFPS(qint64 value)
{
    assign(&AppSettings::m_recordFPS, value);
}

void AppSettings::setRecordMicDefault(bool value)
{
    assign(&AppSettings::m_recordMicDefault, value);
}

void AppSettings::setRecordSystemAudioDefault(bool value)
{
    assign(&AppSettings::m_recordSystemAudioDefault, value);
}

void AppSettings::setHasCompletedOnboarding(bool value)
{
    assign(&AppSettings::m_hasCompletedOnboarding, value);
}

void AppSettings::setHasConfiguredLaunchAtLogin(bool value)
{
    assign(&AppSettings::m_hasConfiguredLaunchAtLogin, value);
}

void AppSettings::setLaunchAtLogin(bool value)
{
    m_launchAtLogin = value;
    Q_EMIT launchAtLoginChanged();
    launchAtLoginDidChange();
}

void AppSettings::assignLaunchAtLoginSilently(bool value)
{
    m_isSyncingLaunchAtLogin = true;
    setLaunchAtLogin(value);
    m_isSyncingLaunchAtLogin = false;
}

void AppSettings::launchAtLoginDidChange()
{
    if (m_isSyncingLaunchAtLogin)
        return;
    if (m_launchAtLogin == (m_loginItems.status() == LoginItemStatus::enabled))
        return;
    if (!LaunchAtLoginManager::setEnabled(m_launchAtLogin, m_loginItems))
        refreshLaunchAtLogin();
}

void AppSettings::refreshLaunchAtLogin()
{
    // An item that another copy of the program left switched on (an older install, a build
    // folder since deleted) still says the user wants to start at login: it is pointed at
    // this copy, so it never starts a stale or missing program.
    if (m_loginItems.startsAnotherProgram())
        LaunchAtLoginManager::setEnabled(true, m_loginItems);
    const LoginItemStatus status = m_loginItems.status();
    // A status this build does not know of is still recorded, as "unknown".
    const bool known
        = CaseTable::caseWhere(loginStatusNames, [status](const auto& row) { return row.key == status; }).has_value();
    const QString name = QString::fromLatin1(known ? CaseTable::row(loginStatusNames, status).name : "unknown");
    m_defaults.setString(launchAtLoginStatusKey, name);
    const bool enabled = status == LoginItemStatus::enabled;
    if (m_launchAtLogin == enabled)
        return;
    assignLaunchAtLoginSilently(enabled);
}

void AppSettings::setHotkeys(const HotkeyMap& value)
{
    assign(&AppSettings::m_hotkeys, value);
}

QString AppSettings::resolvedDestinationPath(const QString& path)
{
    // An empty path names no folder: the default one stands in, as if none were stored. A
    // relative one is taken from the home folder, where a user typing "Screenshots" means
    // it, never from whatever folder the program happened to be started in.
    if (path.trimmed().isEmpty())
        return defaultDestinationPath();
    if (QDir::isRelativePath(path))
        return QDir::cleanPath(QDir::home().absoluteFilePath(path));
    return path;
}

QUrl AppSettings::destinationURL() const
{
    const QString folder = resolvedDestinationPath(m_destinationPath);
    // A failure to create the folder is reported by the writer that uses it.
    QDir().mkpath(folder);
    return QUrl::fromLocalFile(folder);
}

std::optional<HotkeyBinding> AppSettings::rawHotkey(HotkeyAction action) const
{
    const auto it = m_hotkeys.find(HotkeyActions::rawValue(action));
    if (it == m_hotkeys.end())
        return std::nullopt;
    return it->second;
}

std::optional<HotkeyBinding> AppSettings::hotkey(HotkeyAction action) const
{
    const auto binding = rawHotkey(action);
    if (binding && binding->enabled)
        return binding;
    return std::nullopt;
}

void AppSettings::setHotkey(const std::optional<HotkeyBinding>& binding, HotkeyAction action)
{
    HotkeyMap next = m_hotkeys;
    if (binding)
        next[HotkeyActions::rawValue(action)] = *binding;
    else
        next.erase(HotkeyActions::rawValue(action));
    assign(&AppSettings::m_hotkeys, std::move(next));
}

std::optional<QString> AppSettings::hotkeyConflict(HotkeyAction action) const
{
    const auto own = hotkey(action);
    if (!own)
        return std::nullopt;
    for (HotkeyAction other : HotkeyActions::allCases) {
        if (other == action)
            continue;
        const auto binding = hotkey(other);
        if (binding && binding->keyCode == own->keyCode && binding->modifiers == own->modifiers)
            return QStringLiteral("Conflicts with this app\u2019s \u201C%1\u201D shortcut")
                .arg(HotkeyActions::title(other));
    }
    for (const KnownConflict& known : knownSystemConflicts) {
        if (known.keyCode == own->keyCode && known.modifiers == own->modifiers)
            return DesktopTerms::text(
                QStringLiteral("May conflict with a macOS system shortcut: ") + QString::fromUtf16(known.name));
    }
    return std::nullopt;
}
