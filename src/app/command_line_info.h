// The upgrader's command line: nothing, or the silent switch and a log file.
#pragma once

#include <string>
#include <vector>

#include "platform/command_line.h"

struct CCommandLineInfo {
    // No window and no message box; nobody is ever waited for.
    bool m_bSilent = false;
    // The usage was asked for.
    bool m_bShowHelp = false;
    // Empty: no log.
    std::string m_strLogFile;
    // The argument that made the command line wrong (UTF-8); empty when it is right.
    std::string m_strBadArgument;
};

// Reads every argument, also past a wrong one, so that a silent switch is
// known whatever else is wrong. False on a usage error: an unknown switch, an
// argument that is no switch, or the log switch without a file.
bool ParseUpgradeCommandLine(const std::vector<std::string>& args, const SwitchSyntax& syntax,
                             CCommandLineInfo* info);

// The usage line (code page 936) in this platform's spelling.
std::string UsageText(const SwitchSyntax& syntax, const std::string& programName);
