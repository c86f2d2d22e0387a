#include "support/TemporaryHome.h"

#include <QApplication>
#include <gtest/gtest.h>

// Unit tests run on Qt's offscreen platform, in a temporary home.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    TemporaryHome home;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
