/*
 * Registers one main-context source per signal, all with the same handler, and removes them on
 * destruction.
 */
#include "app/gtk/termination_signals.h"

#include <glib-unix.h>

#include <csignal>

TerminationSignals::TerminationSignals(GSourceFunc handler, gpointer data) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        m_sources.push_back(g_unix_signal_add(signal, handler, data));
    }
}

TerminationSignals::~TerminationSignals() {
    // The handler must return G_SOURCE_CONTINUE, or its source would already be gone here.
    for (guint source : m_sources) g_source_remove(source);
}
