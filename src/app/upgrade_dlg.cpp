#include "app/upgrade_dlg.h"

#include <cstdio>

#include "app/program_path.h"
#include "app/resource.h"
#include "config/ini_reader.h"
#include "config/update_ini.h"
#include "download/instruction_check.h"
#include "download/instruction_signature.h"
#include "download/notifications.h"
#include "download/signing_keys.h"
#include "download/start_recovery.h"
#include "download/status.h"
#include "platform/file_system.h"
#include "platform/program_directory.h"
#include "platform/shell.h"
#include "util/messages.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

struct IniValue {
    char key[8];
    char* buffer;
    size_t size;
};

// Reads the values in order and stops at the first lookup that fails.
bool ReadIniValues(std::FILE* file, IniValue* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (IniGetValue(file, kIniSection, values[i].key, values[i].buffer, values[i].size) !=
            INI_FOUND) {
            return false;
        }
    }
    return true;
}

// The signature is looked for only where keys are built in: a build without
// them reads update.ini as it always has.
bool SignatureAccepted(std::FILE* file, const std::string& keys, const char* list,
                       const char* load) {
    if (keys.empty()) return true;
    char key[] = "sign";
    char szSign[kSignValueSize] = {};
    const bool bHasSign = IniGetValue(file, kIniSection, key, szSign, sizeof szSign) == INI_FOUND;
    return InstructionsTrusted(keys.c_str(), list, load, bHasSign ? szSign : nullptr);
}

}  // namespace

CUpgradeDlg::CUpgradeDlg(std::unique_ptr<UpgradeView> view)
    : CDialog(std::move(view)), m_hIcon(IDI_UPGRADE_ICON), m_strTrustedKeys(kBuiltInSigningKeys) {}

void CUpgradeDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_UPGRADE_PROGRESS, m_ctlProgress);
    DDX_Text(pDX, IDC_UPGRADE_STATUS, m_strStatus);
    DDX_Control(pDX, IDC_UPGRADE_EXIT, m_btnExit);
}

bool CUpgradeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    m_ctlProgress.SetRange(0, 100);

    std::string iniPath;
    if (!LocateIni(&iniPath)) {
        m_outcome = RunOutcome::kNothingToDo;
        EndDialog(0);
        return true;
    }
    if (!LockAppDir()) {
        m_outcome = RunOutcome::kDirectoryBusy;
        EndDialog(0);
        return true;
    }
    // Before update.ini is read: an installation a killed process left is
    // settled, and what earlier runs left behind goes.
    RecoverAtStart(m_strAppDir.c_str());
    // Anything but a regular file counts as no update.ini.
    UniqueFile file(OpenRegularFileForReading(iniPath.c_str()));
    if (!file) {
        m_outcome = RunOutcome::kNothingToDo;
        EndDialog(0);
        return true;
    }
    m_strIniPath = iniPath;

    char szRoot[kRootValueSize] = {};
    char szList[kListValueSize] = {};
    char szLoad[kLoadValueSize] = {};
    char szTitle[kTitleValueSize] = {};
    IniValue values[] = {{"root", szRoot, sizeof szRoot},
                         {"list", szList, sizeof szList},
                         {"load", szLoad, sizeof szLoad},
                         {"title", szTitle, sizeof szTitle}};
    const bool bRead = ReadIniValues(file.get(), values, sizeof values / sizeof values[0]);
    bool bStarted = false;
    if (m_pLog && m_pLog->IsOpen()) {
        RunLog* log = m_pLog;
        m_downloader.m_options.attemptFailed = [log](const AttemptFailure& failure) {
            log->AttemptFailed(failure);
        };
    }
    if (!bRead) {
        m_outcome = RunOutcome::kIniRefused;
        Tell(msg::kIniReadFailed, msg::kCaptionError, MessageBoxKind::kErrorOk);
    } else {
        m_strLaunchTarget = szLoad;
        // Instructions the keys do not vouch for are refused as a rejected list is.
        bStarted = SignatureAccepted(file.get(), m_strTrustedKeys, szList, szLoad) &&
                   m_downloader.Start(szRoot, szList, m_strAppDir.c_str(), GetSafeHwnd());
        if (!bStarted) {
            m_outcome = RunOutcome::kIniRefused;
            Tell(msg::kUpgradeFailed, msg::kCaptionError, MessageBoxKind::kErrorOk);
        }
    }
    SetWindowText(bRead ? szTitle : "");
    file.reset();
    if (!bStarted) EndDialog(0);
    return true;
}

bool CUpgradeDlg::LocateIni(std::string* iniPath) {
    char szPath[kMaxPathBytes] = {};
    if (!ReadModulePath(szPath, sizeof szPath)) return false;
    const size_t dirLength = DirectoryPartLength(szPath);
    if (dirLength == 0) return false;
    m_strAppDir.assign(szPath, dirLength);
    if (dirLength + sizeof kIniName > sizeof szPath) return false;
    *iniPath = m_strAppDir + kIniName;
    return true;
}

bool CUpgradeDlg::LockAppDir() {
    // Where the system offers no lock, the run goes on without one rather than never.
    return LockDirectory(m_strAppDir.c_str(), &m_appDirLock) != LockResult::kHeldElsewhere;
}

bool CUpgradeDlg::ReadModulePath(char* out, size_t size) { return GetModulePath(out, size); }

// A silent run gives the system no window to show its own messages in.
bool CUpgradeDlg::OpenInShell(const char* path) {
    return ShellOpen(m_bSilent ? nullptr : GetSafeHwnd(), path);
}

// Only the log learns of a target that cannot be opened: the files are
// installed, so the run has succeeded whatever the shell says.
void CUpgradeDlg::OpenLaunchTarget() {
    const std::string target = m_strAppDir + m_strLaunchTarget;
    if (!OpenInShell(target.c_str()) && m_pLog) m_pLog->LaunchFailed(target.c_str());
}

intptr_t CUpgradeDlg::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == kWmEndSession) {
        OnSessionEnd();
    } else if (message == RegisterNotification(kMsgStatus)) {
        OnStatusNotification();
    } else if (message == RegisterNotification(kMsgProcess)) {
        m_ctlProgress.SetPos(static_cast<int>(lParam));
    } else if (message == RegisterNotification(kMsgLock)) {
        if (m_pLog) m_pLog->InstallationBegun();
        m_btnExit.EnableWindow(false);
    } else if (message == RegisterNotification(kMsgFinish)) {
        OnFinishNotification(lParam != 0);
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

MessageBoxAnswer CUpgradeDlg::Tell(const char* text, const char* caption, MessageBoxKind kind) {
    Log(text);
    if (!m_bSilent) return MessageBox(text, caption, kind);
    return kind == MessageBoxKind::kErrorOk ? MessageBoxAnswer::kOk : MessageBoxAnswer::kNo;
}

void CUpgradeDlg::Log(const char* text) {
    if (m_pLog) m_pLog->Text(text);
}

// The system may end the process as soon as this returns: the run stops here,
// and an installation that has begun is waited for, as long as the session
// allows, rather than left to a later start to settle.
void CUpgradeDlg::OnSessionEnd() {
    EndDialog(0);
    m_downloader.StopAndWait(m_nSessionEndWaitMs);
}

void CUpgradeDlg::OnStatusNotification() {
    char szText[kStatusBytes];
    CopyShownText(szText);
    m_strStatus = szText;
    Log(szText);
    UpdateData(false);
}

void CUpgradeDlg::OnFinishNotification(bool succeeded) {
    m_btnExit.EnableWindow(true);
    // An update.ini that stays (its directory takes no change) keeps the run
    // for a later start: nothing was done, rather than a give-up after which
    // the host writes update.ini again.
    const bool iniKept = !m_strIniPath.empty() && !DeleteFileAt(m_strIniPath.c_str());
    if (succeeded) {
        m_outcome = RunOutcome::kUpgraded;
        m_strStatus = msg::kSucceeded;
        Log(msg::kSucceeded);
        UpdateData(false);
        // Nobody is there to click Exit: the hand-off follows at once.
        if (m_bSilent) {
            OpenLaunchTarget();
            EndDialog(0);
        }
    } else {
        m_outcome = iniKept ? RunOutcome::kNothingToDo : RunOutcome::kGaveUp;
        Tell(msg::kUpgradeFailed, msg::kCaptionError, MessageBoxKind::kErrorOk);
        EndDialog(0);
    }
    m_bFinished = true;
    m_bSucceeded = succeeded;
}

void CUpgradeDlg::OnCommand(int id) {
    if (id == IDC_UPGRADE_EXIT) {
        OnBnClickedExit();
    } else {
        CDialog::OnCommand(id);
    }
}

void CUpgradeDlg::OnBnClickedExit() {
    if (!m_bFinished) {
        Log(msg::kConfirmExit);
        if (MessageBox(msg::kConfirmExit, msg::kCaptionNotice, MessageBoxKind::kQuestionYesNo) !=
            MessageBoxAnswer::kYes) {
            return;
        }
    }
    // Read after the question: the run may have ended while it was open.
    if (m_bSucceeded) OpenLaunchTarget();
    EndDialog(0);
}
