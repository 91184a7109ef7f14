// Logout, shutdown and Ctrl+C (SIGTERM, SIGHUP, SIGINT), caught as sources of
// the main context for as long as this lives, so that a signal during
// teardown cannot cut an installation short.
#pragma once

#include <glib.h>

#include <vector>

class TerminationSignals {
  public:
    TerminationSignals(GSourceFunc handler, gpointer data);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    std::vector<guint> m_sources;
};
