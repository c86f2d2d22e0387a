#include "Settings/AppSettings.h"

#include "Settings/LaunchAtLoginManager.h"
#include "base/CaseTable.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/DesktopTerms.h"
#include "platform/LoginItemService.h"

#include <QDir>
#include <QStandardPaths>

namespace Keys {
const QString captureAllDisplays = QStringLiteral("captureAllDisplays");
const QString format = QStringLiteral("format");
const QString jpegQuality = QStringLiteral("jpegQuality");
const QString destinationPath = QStringLiteral("destinationPath");
const QString openEditorAfterCapture = QStringLiteral("openEditorAfterCapture");
const QString showCursorInCaptures = QStringLiteral("showCursorInCaptures");
const QString revealAfterSave = QStringLiteral("revealAfterSave");
const QString recordFPS = QStringLiteral("recordFPS");
const QString recordMicDefault = QStringLiteral("recordMicDefault");
const QString recordSystemAudioDefault = QStringLiteral("recordSystemAudioDefault");
const QString hasCompletedOnboarding = QStringLiteral("hasCompletedOnboarding");
const QString hasConfiguredLaunchAtLogin = QStringLiteral("hasConfiguredLaunchAtLogin");
const QString hotkeys = QStringLiteral("hotkeys");
const QString launchAtLoginStatus = QStringLiteral("launchAtLoginStatus");
} // namespace Keys

namespace {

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

AppSettings::AppSettings(
    UserDefaults& defaults, LoginItemService& loginItems, NotificationCenter& notifications, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_loginItems(loginItems)
    , m_notifications(notifications)
{
    for (const QString& key : { Keys::hasCompletedOnboarding, Keys::hasConfiguredLaunchAtLogin,
             Keys::captureAllDisplays, Keys::format, Keys::jpegQuality, Keys::destinationPath,
             Keys::openEditorAfterCapture, Keys::showCursorInCaptures, Keys::revealAfterSave, Keys::recordFPS,
             Keys::recordMicDefault, Keys::recordSystemAudioDefault, Keys::hotkeys })
        read(key, false);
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

template <typename T> void AppSettings::update(T& member, const T& value, void (AppSettings::*changed)(), bool announce)
{
    if (member == value)
        return;
    member = value;
    if (announce)
        Q_EMIT(this->*changed)();
}

void AppSettings::read(const QString& key, bool announce)
{
    const UserDefaults& d = m_defaults;
    if (key == Keys::hasCompletedOnboarding)
        update(m_hasCompletedOnboarding, d.boolValue(key), &AppSettings::hasCompletedOnboardingChanged, announce);
    else if (key == Keys::hasConfiguredLaunchAtLogin)
        update(
            m_hasConfiguredLaunchAtLogin, d.boolValue(key), &AppSettings::hasConfiguredLaunchAtLoginChanged, announce);
    else if (key == Keys::captureAllDisplays)
        update(m_captureAllDisplays, d.boolValue(key), &AppSettings::captureAllDisplaysChanged, announce);
    else if (key == Keys::format)
        update(m_format, ImageFormats::fromStored(d.string(key).value_or(QString())), &AppSettings::formatChanged,
            announce);
    else if (key == Keys::jpegQuality)
        update(m_jpegQuality, d.doubleValue(key).value_or(0.85), &AppSettings::jpegQualityChanged, announce);
    else if (key == Keys::destinationPath)
        update(m_destinationPath, d.string(key).value_or(defaultDestinationPath()),
            &AppSettings::destinationPathChanged, announce);
    else if (key == Keys::openEditorAfterCapture)
        update(m_openEditorAfterCapture, d.boolObject(key).value_or(true), &AppSettings::openEditorAfterCaptureChanged,
            announce);
    else if (key == Keys::showCursorInCaptures)
        update(m_showCursorInCaptures, d.boolObject(key).value_or(false), &AppSettings::showCursorInCapturesChanged,
            announce);
    else if (key == Keys::revealAfterSave)
        update(m_revealAfterSave, d.boolObject(key).value_or(true), &AppSettings::revealAfterSaveChanged, announce);
    else if (key == Keys::recordFPS)
        update(m_recordFPS, d.integerValue(key).value_or(30), &AppSettings::recordFPSChanged, announce);
    else if (key == Keys::recordMicDefault)
        update(m_recordMicDefault, d.boolObject(key).value_or(false), &AppSettings::recordMicDefaultChanged, announce);
    else if (key == Keys::recordSystemAudioDefault)
        update(m_recordSystemAudioDefault, d.boolObject(key).value_or(true),
            &AppSettings::recordSystemAudioDefaultChanged, announce);
    else if (key == Keys::hotkeys) {
        std::optional<HotkeyMap> stored;
        if (const auto data = d.data(key))
            stored = HotkeyBindings::decode(*data);
        const HotkeyMap value = stored.value_or(HotkeyBindings::defaults());
        // Binding equality leaves out `enabled`; the stored form does not.
        if (HotkeyBindings::encode(value) == HotkeyBindings::encode(m_hotkeys))
            return;
        m_hotkeys = value;
        if (announce) {
            Q_EMIT hotkeysChanged();
            m_notifications.post(hotkeysChangedNotification);
        }
    }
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
    assign(m_captureAllDisplays, value, &AppSettings::captureAllDisplaysChanged, Keys::captureAllDisplays);
}

template <typename T>
void AppSettings::assign(T& member, const T& value, void (AppSettings::*changed)(), const QString& key)
{
    member = value;
    Q_EMIT(this->*changed)();
    m_defaults.set(key, UserDefaults::Value(value));
}

void AppSettings::setFormat(ImageFormat value)
{
    m_format = value;
    Q_EMIT formatChanged();
    m_defaults.setString(Keys::format, ImageFormats::rawValue(value));
}

void AppSettings::setJpegQuality(double value)
{
    assign(m_jpegQuality, value, &AppSettings::jpegQualityChanged, Keys::jpegQuality);
}

void AppSettings::setDestinationPath(const QString& value)
{
    assign(m_destinationPath, value, &AppSettings::destinationPathChanged, Keys::destinationPath);
}

void AppSettings::setOpenEditorAfterCapture(bool value)
{
    assign(m_openEditorAfterCapture, value, &AppSettings::openEditorAfterCaptureChanged, Keys::openEditorAfterCapture);
}

void AppSettings::setShowCursorInCaptures(bool value)
{
    assign(m_showCursorInCaptures, value, &AppSettings::showCursorInCapturesChanged, Keys::showCursorInCaptures);
}

void AppSettings::setRevealAfterSave(bool value)
{
    assign(m_revealAfterSave, value, &AppSettings::revealAfterSaveChanged, Keys::revealAfterSave);
}

void AppSettings::setRecordFPS(qint64 value)
{
    assign(m_recordFPS, value, &AppSettings::recordFPSChanged, Keys::recordFPS);
}

void AppSettings::setRecordMicDefault(bool value)
{
    assign(m_recordMicDefault, value, &AppSettings::recordMicDefaultChanged, Keys::recordMicDefault);
}

void AppSettings::setRecordSystemAudioDefault(bool value)
{
    assign(m_recordSystemAudioDefault, value, &AppSettings::recordSystemAudioDefaultChanged,
        Keys::recordSystemAudioDefault);
}

void AppSettings::setHasCompletedOnboarding(bool value)
{
    assign(m_hasCompletedOnboarding, value, &AppSettings::hasCompletedOnboardingChanged, Keys::hasCompletedOnboarding);
}

void AppSettings::setHasConfiguredLaunchAtLogin(bool value)
{
    assign(m_hasConfiguredLaunchAtLogin, value, &AppSettings::hasConfiguredLaunchAtLoginChanged,
        Keys::hasConfiguredLaunchAtLogin);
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
    m_defaults.setString(Keys::launchAtLoginStatus, name);
    const bool enabled = m_loginItems.status() == LoginItemStatus::enabled;
    if (m_launchAtLogin == enabled)
        return;
    assignLaunchAtLoginSilently(enabled);
}

void AppSettings::setHotkeys(const HotkeyMap& value)
{
    m_hotkeys = value;
    hotkeysDidChange();
}

void AppSettings::hotkeysDidChange()
{
    Q_EMIT hotkeysChanged();
    m_defaults.setData(Keys::hotkeys, HotkeyBindings::encode(m_hotkeys));
    m_notifications.post(hotkeysChangedNotification);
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
    if (binding)
        m_hotkeys[HotkeyActions::rawValue(action)] = *binding;
    else
        m_hotkeys.erase(HotkeyActions::rawValue(action));
    hotkeysDidChange();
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
