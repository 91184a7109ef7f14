// Logout, shutdown and Ctrl+C (SIGTERM, SIGHUP, SIGINT), caught as sources of
// the main context for as long as this lives, so that a signal during
// teardown cannot cut an installation short.
#pragma once

#include <glib.h>
#include <signal.h>

#include <vector>

// Holds the signals back from the program's first instruction on: one that
// comes before a TerminationSignals exists (while the display opens, say)
// waits for it instead of ending the process.
void HoldTerminationSignals();

class TerminationSignals {
  public:
    // Takes the signals held back so far, too.
    TerminationSignals(GSourceFunc handler, gpointer data);
    // Holds the signals back again, if they were held before.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    std::vector<guint> m_sources;
    sigset_t m_previousMask;
};
