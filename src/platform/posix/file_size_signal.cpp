/*
 * Sets SIGXFSZ to ignored, which all threads share and exec keeps.
 */
#include "platform/posix/file_size_signal.h"

#include <csignal>

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }
