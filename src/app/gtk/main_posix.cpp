// The program's entry point on POSIX desktops.
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "app/run_outcome.h"
#include "app/upgrade_app.h"
#include "platform/console.h"
#include "platform/posix/file_size_signal.h"

namespace {

void EndAbandoned(int) { _exit(static_cast<int>(RunOutcome::kAbandoned)); }

// Until the view takes them, logout, shutdown and Ctrl+C end the program at
// once as an abandoned run, rather than killing it: nothing is touched before
// the view exists, and opening the display may take long or never end.
void EndEarlyOnTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = &EndAbandoned;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    EndEarlyOnTerminationSignals();
    IgnoreFileSizeSignal();
    if (!theApp.ParseCommandLine(CommandLineArguments(argc, argv))) return theApp.ExitInstance();
    // A silent run opens no display at all. Otherwise, first of all: without a
    // display there is no window to show the run in, so update.ini and every
    // other file stay untouched. Only real displays count: the browser backend
    // would create a directory while probing.
    if (!theApp.m_cmdInfo.m_bSilent) {
        gdk_set_allowed_backends("wayland,x11");
        if (!gtk_init_check(nullptr, nullptr)) {
            std::fputs("upgrade: cannot open the display; set DISPLAY to a running X server\n",
                       stderr);
            return static_cast<int>(RunOutcome::kNothingToDo);
        }
    }
    theApp.InitInstance();
    return theApp.ExitInstance();
}
