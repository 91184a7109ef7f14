/*
 * Hands the arguments over unconverted; an argc of 0, without a program name, gives none.
 */
#include <unistd.h>

#include "platform/console.h"

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrepareConsole() {}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
