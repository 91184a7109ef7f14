// The program's entry point on Windows.
#include <windows.h>

#include <commctrl.h>

#include "app/upgrade_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The dialog's progress bar is a common control.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    theApp.InitInstance();
    return 0;
}
