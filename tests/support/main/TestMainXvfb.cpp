#include "support/TemporaryHome.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <gtest/gtest.h>

// Integration tests get their own X server, so they pass on a machine without a display.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    TemporaryHome home;
    XvfbServer xvfb;
    if (!xvfb.isRunning()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    xvfb.exportDisplay();
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
