/*
 * Entry point; the application's main takes the arguments and supplies the exit code.
 */
#include "App/ScreenCaptureApp.h"

int main(int argc, char* argv[])
{
    return ScreenCaptureApp::main(argc, argv);
}
