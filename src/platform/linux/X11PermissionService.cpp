/*
 * Answers the permission questions on X11: screen capture goes to the capture backend, the
 * microphone to its source, and accessibility means the X server offers XTEST on a fresh
 * connection. When the user asks for a settings pane, settingsCommand picks a program from
 * XDG_CURRENT_DESKTOP and the executables that can be found, and openSettings starts it detached.
 * When nothing is found or the start fails, missingAlert builds the warning that is shown instead.
 * settingsCommand and missingAlert are static and take everything as arguments, so they can be
 * called without a service.
 */
#include "platform/linux/X11PermissionService.h"

#include "base/SystemLog.h"
#include "platform/ScreenCaptureBackend.h"
#include "platform/linux/XcbConnection.h"

#include <QProcess>
#include <QStandardPaths>

#include <xcb/xtest.h>

// One service for the whole process, built on the first call with the default alert presenter and
// microphone source.
PermissionService& PermissionService::system()
{
    static X11PermissionService service;
    return service;
}

X11PermissionService::X11PermissionService(AlertPresenter& alerts, MicrophoneSource& microphone)
    : m_alerts(alerts)
    , m_microphone(microphone)
{
}

bool X11PermissionService::screenCaptureGranted()
{
    return ScreenCaptureBackend::system().preflightAccess();
}

bool X11PermissionService::requestScreenCapture()
{
    return ScreenCaptureBackend::system().requestAccess();
}

// True only when a new connection reaches the server, the XTEST extension is listed as present and
// its version request (asking for 2.2) gets a reply; any failure along the way gives false.
bool X11PermissionService::accessibilityTrusted(bool)
{
    // A connection of its own: the answer must hold for the server the scroller will use,
    // and asking costs one round trip.
    XcbConnection connection;
    if (!connection.isConnected())
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection.get(), &xcb_test_id);
    if (!extension || !extension->present)
        return false;
    XcbReply<xcb_test_get_version_reply_t> version(
        xcb_test_get_version_reply(connection.get(), xcb_test_get_version(connection.get(), 2, 2), nullptr));
    return version != nullptr;
}

MicrophoneSource::AuthorizationStatus X11PermissionService::microphoneStatus()
{
    return m_microphone.authorizationStatus();
}

bool X11PermissionService::requestMicrophone()
{
    return m_microphone.requestAccess();
}

namespace {

struct DesktopSettings {
    const char* desktop; // as XDG_CURRENT_DESKTOP names it
    const char* program;
    const char* screenCapturePage;
    const char* accessibilityPage;
    const char* microphonePage;
};

// An empty page opens the program's start page.
constexpr DesktopSettings knownSettings[] = {
    { "GNOME", "gnome-control-center", "privacy", "universal-access", "sound" },
    { "Unity", "gnome-control-center", "privacy", "universal-access", "sound" },
    { "Budgie", "gnome-control-center", "privacy", "universal-access", "sound" },
    { "KDE", "systemsettings", "", "kcm_access", "kcm_pulseaudio" },
    { "X-Cinnamon", "cinnamon-settings", "privacy", "universal-access", "sound" },
    { "MATE", "mate-control-center", "", "", "" },
    { "XFCE", "xfce4-settings-manager", "", "", "" },
    { "LXQt", "lxqt-config", "", "", "" },
};

} // namespace

std::optional<X11PermissionService::Command> X11PermissionService::settingsCommand(
    Pane pane, const QString& currentDesktop, const ExecutableFinder& find)
{
    // Desktop names are tried in the variable's order and, for each, in the table's order; a match
    // whose program is not installed does not end the search. For example "ubuntu:GNOME" skips
    // "ubuntu", matches "GNOME" case-insensitively and, if gnome-control-center is found, returns
    // it with the argument "privacy" for screen capture.
    for (const QString& desktop : currentDesktop.split(u':', Qt::SkipEmptyParts)) {
        for (const DesktopSettings& known : knownSettings) {
            if (desktop.compare(QLatin1String(known.desktop), Qt::CaseInsensitive) != 0)
                continue;
            const QString program = find(QString::fromLatin1(known.program));
            if (program.isEmpty())
                continue;
            // Any pane other than screen capture and accessibility takes the microphone page.
            const char* page = pane == Pane::screenCapture ? known.screenCapturePage
                : pane == Pane::accessibility              ? known.accessibilityPage
                                                           : known.microphonePage;
            Command command { program, {} };
            // An empty page adds no argument, so the program opens on its start page.
            if (*page)
                command.arguments << QString::fromLatin1(page);
            return command;
        }
    }
    // Reached when no listed desktop matched or none of their programs was found; only the
    // microphone pane has this fallback.
    if (pane == Pane::microphone) {
        // A desktop without its own sound page still often has the PulseAudio mixer.
        const QString mixer = find(QStringLiteral("pavucontrol"));
        if (!mixer.isEmpty())
            return Command { mixer, { QStringLiteral("--tab=4") } };
    }
    return std::nullopt;
}

void X11PermissionService::openSettings(Pane pane)
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const auto command
        = settingsCommand(pane, desktop, [](const QString& name) { return QStandardPaths::findExecutable(name); });
    // A button that opens nothing would leave the user with no idea what to do. The
    // microphone's reason is the one its card or the recording panel just asked for.
    const auto explainWhatIsMissing = [this, pane] {
        m_alerts.runModal(missingAlert(pane, pane == Pane::microphone ? m_microphone.unavailableReason() : QString()));
    };
    if (!command) {
        SystemLog::line(
            QStringLiteral("No settings program is known for the desktop \u201C%1\u201D; nothing was opened")
                .arg(desktop));
        explainWhatIsMissing();
        return;
    }
    // startDetached returns at once; true says only that the program could be launched, not that
    // the right page appeared.
    const bool started = QProcess::startDetached(command->program, command->arguments);
    // A start that worked is logged at trace level; a failure goes to the ordinary log and is
    // followed by the alert.
    const auto log = started ? &SystemLog::trace : &SystemLog::line;
    log(QStringLiteral("Opening the desktop's settings: %1 %2 (%3)")
            .arg(command->program, command->arguments.join(u' '),
                started ? QStringLiteral("started") : QStringLiteral("could not be started")));
    if (!started)
        explainWhatIsMissing();
}

AlertRequest X11PermissionService::missingAlert(Pane pane, const QString& reason)
{
    // Screen capture and accessibility return fixed text; only the microphone pane uses `reason`.
    switch (pane) {
    case Pane::screenCapture:
        return { QStringLiteral("Screen capture needs an X11 session"),
            QStringLiteral("BrimlowDesktop captures the screen through the X server, and no X server answered. No "
                           "settings program can change that: log in to an X11 session (on a Wayland desktop, "
                           "choose its X11 session on the login screen) and start BrimlowDesktop there."),
            {}, AlertRequest::Style::warning };
    case Pane::accessibility:
        return { QStringLiteral("Scrolling Capture needs the X server's XTEST extension"),
            QStringLiteral("BrimlowDesktop sends scroll commands through the XTEST extension, and this X server "
                           "does not offer it. No settings program can turn it on: start the X server with XTEST "
                           "enabled (X.Org and Xvfb enable it unless told \u201C-extension XTEST\u201D), or take "
                           "a single screenshot instead."),
            {}, AlertRequest::Style::warning };
    case Pane::microphone:
        break;
    }
    // What is missing comes first: no server at all wants other help than a muted input.
    QString missing = reason.isEmpty() ? QStringLiteral("The sound server refused or did not answer") : reason;
    // Trailing full stops are dropped so the fixed text's leading ". " does not double them:
    // "Input is muted.." becomes "Input is muted", and the message then reads "Input is muted.
    // ...".
    while (missing.endsWith(u'.'))
        missing.chop(1);
    return { QStringLiteral("The microphone needs a sound server that records"),
        missing
            + QStringLiteral(". BrimlowDesktop records the microphone through the PulseAudio sound server (or "
                             "PipeWire's PulseAudio service), and no sound settings program was found. Make sure the "
                             "sound server runs and an input device is connected and not muted; the mixer "
                             "pavucontrol (package \u201Cpavucontrol\u201D) shows and changes the input device."),
        {}, AlertRequest::Style::warning };
}
