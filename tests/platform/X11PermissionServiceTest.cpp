/*
 * Tests how X11PermissionService picks a settings program for each pane, what it shows when none
 * can be opened, and how it reports microphone access. settingsCommand is checked directly from a
 * pane, a desktop string and an injected finder. The other two tests point PATH,
 * XDG_CURRENT_DESKTOP and PULSE_SERVER at chosen values, restore them at the end, silence
 * SystemLog, and read results from FakeAlertPresenter.
 */
#include "platform/linux/X11PermissionService.h"
#include "base/SystemLog.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/linux/PulseMicrophoneSource.h"
#include "support/PulseAudioServer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>

namespace {

using Pane = PermissionService::Pane;
using Command = X11PermissionService::Command;

// The finder answers /usr/bin/ plus the name for programs in the set and an empty string
// otherwise, so settingsCommand sees exactly those programs.
X11PermissionService::ExecutableFinder installed(std::set<QString> programs)
{
    return [programs](
               const QString& name) { return programs.count(name) ? QStringLiteral("/usr/bin/") + name : QString(); };
}

} // namespace

TEST(X11PermissionService, SettingsProgramFollowsTheDesktopAndWhatIsInstalled)
{
    const auto gnome = installed({ QStringLiteral("gnome-control-center"), QStringLiteral("pavucontrol") });
    const auto kde = installed({ QStringLiteral("systemsettings") });
    const auto mixerOnly = installed({ QStringLiteral("pavucontrol") });
    const auto nothing = installed({});
    // "ubuntu:GNOME" shows GNOME is found inside a colon-separated desktop list. KDE's screen
    // capture pane opens systemsettings with no argument, and an unknown desktop gives no command
    // even with GNOME's program installed.
    const struct {
        Pane pane;
        const char* desktop;
        X11PermissionService::ExecutableFinder find;
        std::optional<Command> expected;
    } cases[] = {
        { Pane::microphone, "ubuntu:GNOME", gnome, Command { "/usr/bin/gnome-control-center", { "sound" } } },
        { Pane::screenCapture, "GNOME", gnome, Command { "/usr/bin/gnome-control-center", { "privacy" } } },
        { Pane::accessibility, "KDE", kde, Command { "/usr/bin/systemsettings", { "kcm_access" } } },
        { Pane::screenCapture, "KDE", kde, Command { "/usr/bin/systemsettings", {} } },
        // The desktop's program is missing: the mixer still serves the microphone.
        { Pane::microphone, "GNOME", mixerOnly, Command { "/usr/bin/pavucontrol", { "--tab=4" } } },
        { Pane::accessibility, "GNOME", mixerOnly, std::nullopt },
        { Pane::microphone, "", nothing, std::nullopt },
        { Pane::screenCapture, "openbox", gnome, std::nullopt },
    };
    // The desktop string is printed with a failure, since several cases share a pane.
    for (const auto& c : cases)
        EXPECT_EQ(X11PermissionService::settingsCommand(c.pane, QString::fromLatin1(c.desktop), c.find), c.expected)
            << c.desktop;
}

// Where no settings program can be opened, the button that asked says what is missing and
// how to get it instead of doing nothing.
TEST(X11PermissionService, NoSettingsProgramToOpenExplainsWhatIsMissing)
{
    // The sink swallows log lines so failures to open do not reach the real log.
    SystemLog::setSinkForTesting([](const QString&) {});
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // An empty folder as PATH leaves no settings program to find.
    qputenv("PATH", emptyPath.path().toUtf8());
    // openbox matches no desktop that settingsCommand knows.
    qputenv("XDG_CURRENT_DESKTOP", "openbox");
    FakeAlertPresenter alerts;
    X11PermissionService service(alerts);
    const struct {
        Pane pane;
        const char* what;
    } cases[] = {
        { Pane::accessibility, "XTEST" },
        { Pane::screenCapture, "X11 session" },
        { Pane::microphone, "pavucontrol" },
    };
    for (const auto& c : cases) {
        // Cleared each round so exactly one alert per pane is counted.
        alerts.shown.clear();
        service.openSettings(c.pane);
        ASSERT_EQ(alerts.shown.size(), 1u) << c.what;
        EXPECT_TRUE((alerts.shown[0].title + alerts.shown[0].text).contains(c.what)) << c.what;
        // An alert without buttons is expected for every pane here.
        EXPECT_TRUE(alerts.shown[0].buttons.isEmpty()) << "nothing to open: the alert only informs";
    }
    qputenv("PATH", path);
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    SystemLog::setSinkForTesting({});
}

// The Microphone cards say "granted" only while a recording from the default input would
// start; otherwise their button's alert says what is missing. They said "granted" without any
// server, and beside a server whose only input was the speakers' monitor.
TEST(X11PermissionService, TheMicrophoneIsGrantedOnlyWhileTheSoundServerHasAnInputToRecord)
{
    SystemLog::setSinkForTesting([](const QString&) {});
    QTemporaryDir nowhere;
    const struct {
        const char* what;
        // Without devices no server starts, and PULSE_SERVER points into an empty folder, so the
        // connection is refused.
        std::optional<QString> devices; // none: no server at all
        bool granted;
        const char* missing;
    } cases[] = {
        { "no sound server", std::nullopt, false, "Could not reach the sound server: Connection refused" },
        { "only the speakers' monitor",
            "load-module module-null-sink sink_name=speaker\n"
            "set-default-sink speaker\n"
            "set-default-source speaker.monitor\n",
            false, "The sound server has no input device" },
        { "an input device",
            "load-module module-null-sink sink_name=speaker\n"
            "load-module module-null-source source_name=input\n"
            "set-default-sink speaker\n"
            "set-default-source input\n",
            true, "" },
    };
    // Remembers whether the variable was set at all, so an unset variable is unset again rather
    // than left empty.
    const std::optional<QByteArray> previousServer
        = qEnvironmentVariableIsSet("PULSE_SERVER") ? std::optional(qgetenv("PULSE_SERVER")) : std::nullopt;
    const QByteArray path = qgetenv("PATH");
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "openbox");
    for (const auto& c : cases) {
        // One server per case, stopped at the end of its iteration before PULSE_SERVER is
        // restored.
        std::unique_ptr<PulseAudioServer> server;
        if (c.devices) {
            server = std::make_unique<PulseAudioServer>(*c.devices);
            ASSERT_TRUE(server->isRunning()) << c.what;
        } else {
            qputenv("PULSE_SERVER", ("unix:" + nowhere.path() + "/native").toUtf8());
        }
        FakeAlertPresenter alerts;
        PulseMicrophoneSource microphone;
        // The service is given this microphone source, so its status follows what the source finds
        // on the server.
        X11PermissionService service(alerts, microphone);
        EXPECT_EQ(service.microphoneStatus() == MicrophoneSource::AuthorizationStatus::authorized, c.granted) << c.what;
        // requestMicrophone must give the same answer as the status just read.
        EXPECT_EQ(service.requestMicrophone(), c.granted) << c.what;
        if (!c.granted) {
            // No settings program here: the button's alert tells what is missing, first.
            qputenv("PATH", nowhere.path().toUtf8());
            service.openSettings(PermissionService::Pane::microphone);
            qputenv("PATH", path);
            ASSERT_EQ(alerts.shown.size(), 1u) << c.what;
            // The alert text starts with the reason the source gave for the missing input.
            EXPECT_TRUE(alerts.shown[0].text.startsWith(QString::fromUtf8(c.missing)))
                << c.what << ": " << alerts.shown[0].text.toStdString();
        } else {
            // With an input device present the source reports no reason.
            EXPECT_TRUE(microphone.unavailableReason().isEmpty()) << c.what;
        }
        // The server stops before PULSE_SERVER is restored for the next case.
        server.reset();
        if (previousServer)
            qputenv("PULSE_SERVER", *previousServer);
        else
            qunsetenv("PULSE_SERVER");
    }
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    SystemLog::setSinkForTesting({});
}
