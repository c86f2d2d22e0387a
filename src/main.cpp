#include "Settings/AppSettings.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "brimlow-desktop: no X11 display (DISPLAY is not set); start it inside an X11 session.\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("BrimlowDesktop"));
    QApplication::setQuitOnLastWindowClosed(false);
    AppSettings::shared();
    return QApplication::exec();
}
