#include "App/ScreenCaptureApp.h"

#include "App/AppDelegate.h"
#include "App/MenuBarExtra.h"
#include "Recording/RecordingEngine.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <memory>

// Exits rather than asking every window to close (the recording panel only hides), after
// closing a recording's file: a recording cut off by the process ending would lose its last
// moments, and its capture and encoder threads would run into the statics' destruction.
static QCoro::Task<void> finishAndQuit()
{
    static bool quitting = false;
    if (quitting)
        co_return;
    quitting = true;
    if (RecordingEngine* engine = RecordingEngine::sharedIfMade())
        co_await engine->finishForExit();
    QCoreApplication::exit(0);
}

void ScreenCaptureApp::quit()
{
    finishAndQuit();
}

// Resources of a static library are registered by hand; the macro must not sit in a namespace.
static void initResources()
{
    Q_INIT_RESOURCE(App);
}

int ScreenCaptureApp::main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "brimlow-desktop: no X11 display (DISPLAY is not set); start it inside an X11 session.\n");
        return 2;
    }
    // Global shortcuts and screen grabs need X11, also under XWayland.
    qputenv("QT_QPA_PLATFORM", "xcb");
    initResources();

    QApplication app(argc, argv);
    // No display name: Qt would append it to every window title on X11.
    QApplication::setApplicationName(QStringLiteral("BrimlowDesktop"));

    // The shortcuts' grabs and the tray icon belong to one instance per user and display;
    // a second start brings the running one forward instead.
    const QString display = qEnvironmentVariable("DISPLAY");
    SingleInstance instance(SingleInstance::socketPathFor(display));
    switch (instance.start()) {
    case SingleInstance::Outcome::first:
        break;
    case SingleInstance::Outcome::handedOver:
        std::fprintf(stderr,
            "brimlow-desktop: already running on display %s; the running instance was asked to come "
            "forward.\n",
            qPrintable(display));
        return 0;
    case SingleInstance::Outcome::unanswered:
        std::fprintf(stderr,
            "brimlow-desktop: another instance holds display %s but does not answer; not starting "
            "a second one.\n",
            qPrintable(display));
        return 1;
    }

    // The installed menu entry and icon theme name the program; a build that is not
    // installed still shows its own copy of the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("brimlow-desktop"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("brimlow-desktop"), QIcon(QStringLiteral(":/app/brimlow-desktop.svg"))));
    AppDelegate delegate;
    // A second start is the launch of a running application: it comes forward.
    QObject::connect(&instance, &SingleInstance::activationRequested, &delegate,
        [&delegate] { delegate.applicationDidBecomeActive(); });
    QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            delegate.applicationDidBecomeActive();
    });

    QObject::connect(
        &TerminationSignals::system(), &TerminationSignals::received, &app, [] { ScreenCaptureApp::quit(); });

    std::unique_ptr<MenuBarExtra> extra;
    QTimer::singleShot(0, &delegate, [&] {
        delegate.applicationDidFinishLaunching();
        extra = std::make_unique<MenuBarExtra>();
    });
    const int status = QApplication::exec();
    extra.reset();
    return status;
}
