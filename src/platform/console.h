// What a command-line program needs from the system's console.
#pragma once

#include <string>
#include <vector>

// The program's arguments after its own name, as UTF-8. On Windows they come
// from the wide command line, so no character is lost to the ANSI code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Makes standard output and error take UTF-8 text and pass bytes unchanged
// (no line-end translation), so that a written file is exact.
void PrepareConsole();

bool StandardErrorIsTerminal();
