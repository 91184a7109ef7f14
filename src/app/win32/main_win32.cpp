// The program's entry point on Windows.
#include <windows.h>

#include <commctrl.h>

#include "app/upgrade_app.h"
#include "platform/console.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (!theApp.ParseCommandLine(CommandLineArguments(0, nullptr))) return theApp.ExitInstance();
    // The dialog's progress bar is a common control.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    theApp.InitInstance();
    return theApp.ExitInstance();
}
