#include "app/gtk/termination_signals.h"

#include <glib-unix.h>
#include <signal.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

sigset_t TheSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kSignals) sigaddset(&set, signal);
    return set;
}

}  // namespace

void HoldTerminationSignals() {
    const sigset_t set = TheSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(GSourceFunc handler, gpointer data) {
    for (int signal : kSignals) m_sources.push_back(g_unix_signal_add(signal, handler, data));
    const sigset_t set = TheSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, &m_previousMask);
}

TerminationSignals::~TerminationSignals() {
    pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
    for (guint source : m_sources) g_source_remove(source);
}
