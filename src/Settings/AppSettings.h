#pragma once

#include "Settings/HotkeyAction.h"
#include "Settings/HotkeyBinding.h"
#include "Settings/ImageFormat.h"

#include <QObject>
#include <QUrl>

#include <optional>

class UserDefaults;
class LoginItemService;
class NotificationCenter;

// The one settings store. Every property is read from the user defaults at creation
// and written back the moment it is assigned, also when the value is unchanged.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool captureAllDisplays READ captureAllDisplays WRITE setCaptureAllDisplays NOTIFY captureAllDisplaysChanged)
    Q_PROPERTY(ImageFormat format READ format WRITE setFormat NOTIFY formatChanged)
    Q_PROPERTY(double jpegQuality READ jpegQuality WRITE setJpegQuality NOTIFY jpegQualityChanged)
    Q_PROPERTY(QString destinationPath READ destinationPath WRITE setDestinationPath NOTIFY destinationPathChanged)
    Q_PROPERTY(bool openEditorAfterCapture READ openEditorAfterCapture WRITE setOpenEditorAfterCapture NOTIFY
            openEditorAfterCaptureChanged)
    Q_PROPERTY(bool showCursorInCaptures READ showCursorInCaptures WRITE setShowCursorInCaptures NOTIFY
            showCursorInCapturesChanged)
    Q_PROPERTY(bool revealAfterSave READ revealAfterSave WRITE setRevealAfterSave NOTIFY revealAfterSaveChanged)
    Q_PROPERTY(qint64 recordFPS READ recordFPS WRITE setRecordFPS NOTIFY recordFPSChanged)
    Q_PROPERTY(bool recordMicDefault READ recordMicDefault WRITE setRecordMicDefault NOTIFY recordMicDefaultChanged)
    Q_PROPERTY(bool recordSystemAudioDefault READ recordSystemAudioDefault WRITE setRecordSystemAudioDefault NOTIFY
            recordSystemAudioDefaultChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY
            hasCompletedOnboardingChanged)
    Q_PROPERTY(bool hasConfiguredLaunchAtLogin READ hasConfiguredLaunchAtLogin WRITE setHasConfiguredLaunchAtLogin
            NOTIFY hasConfiguredLaunchAtLoginChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(HotkeyMap hotkeys READ hotkeys NOTIFY hotkeysChanged)

public:
    static inline const QString hotkeysChangedNotification = QStringLiteral("AppSettings.hotkeysChanged");

    AppSettings(UserDefaults& defaults, LoginItemService& loginItems, NotificationCenter& notifications,
        QObject* parent = nullptr);

    static AppSettings& shared();

    bool captureAllDisplays() const { return m_captureAllDisplays; }
    ImageFormat format() const { return m_format; }
    double jpegQuality() const { return m_jpegQuality; }
    QString destinationPath() const { return m_destinationPath; }
    bool openEditorAfterCapture() const { return m_openEditorAfterCapture; }
    bool showCursorInCaptures() const { return m_showCursorInCaptures; }
    bool revealAfterSave() const { return m_revealAfterSave; }
    qint64 recordFPS() const { return m_recordFPS; }
    bool recordMicDefault() const { return m_recordMicDefault; }
    bool recordSystemAudioDefault() const { return m_recordSystemAudioDefault; }
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    bool hasConfiguredLaunchAtLogin() const { return m_hasConfiguredLaunchAtLogin; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    const HotkeyMap& hotkeys() const { return m_hotkeys; }

    void setCaptureAllDisplays(bool value);
    void setFormat(ImageFormat value);
    void setJpegQuality(double value);
    void setDestinationPath(const QString& value);
    void setOpenEditorAfterCapture(bool value);
    void setShowCursorInCaptures(bool value);
    void setRevealAfterSave(bool value);
    void setRecordFPS(qint64 value);
    void setRecordMicDefault(bool value);
    void setRecordSystemAudioDefault(bool value);
    void setHasCompletedOnboarding(bool value);
    void setHasConfiguredLaunchAtLogin(bool value);
    // Registers or unregisters the login item; a failure puts the property back.
    void setLaunchAtLogin(bool value);
    void setHotkeys(const HotkeyMap& value);

    // The save folder as a file URL; every read creates it with its parents (a failure is
    // ignored here and reported by whoever writes into it).
    QUrl destinationURL() const;
    static QString defaultDestinationPath();
    // The folder a stored path means: empty is the default folder, relative is under home.
    static QString resolvedDestinationPath(const QString& path);

    // The binding only when it is enabled.
    std::optional<HotkeyBinding> hotkey(HotkeyAction action) const;
    std::optional<HotkeyBinding> rawHotkey(HotkeyAction action) const;
    // Stores the binding (nothing removes it), writes "hotkeys" and posts the notification once.
    void setHotkey(const std::optional<HotkeyBinding>& binding, HotkeyAction action);
    std::optional<QString> hotkeyConflict(HotkeyAction action) const;

    // Records the login-item status and aligns launchAtLogin with it, without registering.
    void refreshLaunchAtLogin();

    struct KnownConflict {
        quint32 keyCode;
        quint32 modifiers;
        const char16_t* name;
    };
    static const KnownConflict knownSystemConflicts[10];

Q_SIGNALS:
    void captureAllDisplaysChanged();
    void formatChanged();
    void jpegQualityChanged();
    void destinationPathChanged();
    void openEditorAfterCaptureChanged();
    void showCursorInCapturesChanged();
    void revealAfterSaveChanged();
    void recordFPSChanged();
    void recordMicDefaultChanged();
    void recordSystemAudioDefaultChanged();
    void hasCompletedOnboardingChanged();
    void hasConfiguredLaunchAtLoginChanged();
    void launchAtLoginChanged();
    void hotkeysChanged();

private:
    // The stored settings, one row each: key, reading rule, default (AppSettings.cpp).
    template <typename T> struct Setting;
    struct Table;
    template <typename F> static void forEachSetting(F&& visit);
    // The one way a stored setting changes: announced and written through, also when the value is
    // unchanged.
    template <typename T> void assign(T AppSettings::*member, T value);
    // Reads one key by its row; with announce, a changed value is signalled.
    void read(const QString& key, bool announce);
    template <typename T> void take(const Setting<T>& setting, bool announce);
    void launchAtLoginDidChange();
    void assignLaunchAtLoginSilently(bool value);

    UserDefaults& m_defaults;
    LoginItemService& m_loginItems;
    NotificationCenter& m_notifications;

    // Filled from the table at creation.
    bool m_captureAllDisplays {};
    ImageFormat m_format {};
    double m_jpegQuality {};
    QString m_destinationPath;
    bool m_openEditorAfterCapture {};
    bool m_showCursorInCaptures {};
    bool m_revealAfterSave {};
    qint64 m_recordFPS {};
    bool m_recordMicDefault {};
    bool m_recordSystemAudioDefault {};
    bool m_hasCompletedOnboarding {};
    bool m_hasConfiguredLaunchAtLogin {};
    // Not stored: it mirrors the login item.
    bool m_launchAtLogin = false;
    bool m_isSyncingLaunchAtLogin = false;
    HotkeyMap m_hotkeys;
};
