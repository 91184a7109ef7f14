// The application object: reads the command line, runs the upgrade dialog
// once, then lets the program end with the run's outcome as its exit code.
#pragma once

#include <string>
#include <vector>

#include "app/command_line_info.h"
#include "app/win_app.h"

class CUpgradeApp : public CWinApp {
  public:
    // Reads the program's arguments (UTF-8). False when the program is to end
    // at once: the usage was asked for, or the command line is wrong; the
    // usage has then been reported, and ExitInstance gives the exit code.
    bool ParseCommandLine(const std::vector<std::string>& args);
    // Runs the dialog modally; returns false, so the program ends when it closes.
    bool InitInstance() override;
    int ExitInstance() override { return m_nExitCode; }

    CCommandLineInfo m_cmdInfo;

  private:
    int m_nExitCode = 0;
};

extern CUpgradeApp theApp;
