/*
 * Turns the command line into settings, runs the upgrade dialog once and keeps the exit code.
 * ParseCommandLine has to come first, since InitInstance picks the view and the log file from
 * m_cmdInfo; when it returns false, the usage text has been reported and no run should follow.
 */
#include "app/upgrade_app.h"

#include <cstdio>

#include "app/run_log.h"
#include "app/upgrade_dlg.h"
#include "platform/command_line.h"
#include "platform/shell.h"
#include "platform/text_encoding.h"
#include "util/messages.h"

CUpgradeApp theApp;

bool CUpgradeApp::ParseCommandLine(const std::vector<std::string>& args) {
    const bool right = ParseUpgradeCommandLine(args, kSwitchSyntax, &m_cmdInfo);
    // A request for help is a correct command line, yet it returns false below, with m_nExitCode
    // left as it was.
    if (right && !m_cmdInfo.m_bShowHelp) return true;
    std::string text = UsageText(kSwitchSyntax, GetModuleBaseName());
    if (!right) {
        char line[512];
        // An overlong argument is cut to fit the buffer.
        std::snprintf(line, sizeof line, msg::kBadArgumentFmt,
                      Utf8ToCp936(m_cmdInfo.m_strBadArgument.c_str()).c_str());
        text = std::string(line) + "\n" + text;
        m_nExitCode = static_cast<int>(RunOutcome::kUsageError);
    }
    ReportUsage(text.c_str(), right ? msg::kCaptionNotice : msg::kCaptionError, !right,
                m_cmdInfo.m_bSilent);
    return false;
}

bool CUpgradeApp::InitInstance() {
    CWinApp::InitInstance();
    // Outlives the dialog: the worker writes to it until teardown has ended.
    RunLog log(m_cmdInfo.m_strLogFile);
    RunOutcome outcome;
    // Leaving this scope destroys the dialog, which stops a worker still running.
    {
        CUpgradeDlg dlg(m_cmdInfo.m_bSilent ? CreateSilentUpgradeView() : CreateUpgradeView());
        dlg.m_bSilent = m_cmdInfo.m_bSilent;
        dlg.m_pLog = &log;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        m_pMainWnd = nullptr;
        // Copied out while the dialog exists; the log gets it only after the dialog's destruction,
        // as its last entry.
        outcome = dlg.m_outcome;
    }
    log.Outcome(outcome);
    m_nExitCode = static_cast<int>(outcome);
    return false;
}
