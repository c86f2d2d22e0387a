#include "platform/SystemBeep.h"

#include <QApplication>

void SystemBeep::play()
{
    // On X11 this rings the server's bell, which the desktop turns into its alert sound.
    QApplication::beep();
}
