// How a run of the upgrader ended, as its process's exit code: a host that
// starts it unattended acts on this.
#pragma once

enum class RunOutcome : int {
    kUpgraded = 0,  // every file installed
    kGaveUp = 1,    // every mirror failed, or the installation was rolled back
    // Nothing done and update.ini kept, or none there: no update.ini, it
    // cannot be opened, no display to show the run in, or a failed run whose
    // update.ini could not be deleted (a directory that takes no file).
    kNothingToDo = 2,
    kIniRefused = 3,     // a key missing or malformed, a list or a signature refused
    kAbandoned = 4,      // Exit and Yes during the run, or the session's end
    kDirectoryBusy = 5,  // another upgrader works on the directory
    kUsageError = 64,    // an unknown switch, or a switch without its value
};
