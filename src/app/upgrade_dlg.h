// The upgrade dialog: reads update.ini beside the program, starts the run,
// mirrors the worker's notifications, and decides what Exit does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/dialog.h"
#include "app/dialog_controls.h"
#include "app/run_log.h"
#include "app/run_outcome.h"
#include "app/upgrade_view.h"
#include "download/downloader.h"
#include "platform/program_directory.h"

class CUpgradeDlg : public CDialog {
  public:
    explicit CUpgradeDlg(std::unique_ptr<UpgradeView> view);

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    // Enter, Escape and close requests never end the dialog: only Exit does.
    void OnOK() override {}
    void OnCancel() override {}
    void OnCommand(int id) override;

    // The full path of the running program's file; false when it cannot be had.
    virtual bool ReadModulePath(char* out, size_t size);
    // Opens `path` through the desktop; false when it could not be opened.
    virtual bool OpenInShell(const char* path);

  private:
    // Sets m_strAppDir; false when the program's directory cannot be had or
    // update.ini beside it does not fit a path buffer.
    bool LocateIni(std::string* iniPath);
    // One upgrader per program directory: false when another one holds it.
    bool LockAppDir();
    // A box's text goes to the log; a silent run shows no box and answers it as closed.
    MessageBoxAnswer Tell(const char* text, const char* caption, MessageBoxKind kind);
    void Log(const char* text);
    void OnSessionEnd();
    void OnStatusNotification();
    void OnFinishNotification(bool succeeded);
    void OnBnClickedExit();
    // The hand-off after success; the run has ended all the same when it fails.
    void OpenLaunchTarget();

    // Declared before the run's record, so that it is released only after the
    // worker has ended, an installation included.
    std::unique_ptr<DirectoryLock> m_appDirLock;

  public:
    // The dialog's state, in the order the dialog has always held it; tests
    // set the run's options and read the rest.
    // The application icon's resource number; each view draws the picture.
    int m_hIcon;
    std::string m_strStatus;
    CProgressCtrl m_ctlProgress;
    // The run's record. Destroying the dialog stops the worker here; the view
    // it posts to belongs to the base and so goes only after the worker.
    CDownloader m_downloader;
    std::string m_strIniPath;
    CButton m_btnExit;
    std::string m_strLaunchTarget;
    std::string m_strAppDir;
    bool m_bSucceeded = false;
    bool m_bFinished = false;
    // The PEM public keys update.ini must be signed by; empty: no signature is asked for.
    std::string m_strTrustedKeys;
    // No window and no box: success opens "load" at once, and nothing waits for a person.
    bool m_bSilent = false;
    // Where the run's texts and failures go; null: nowhere.
    RunLog* m_pLog = nullptr;
    // How the run has ended so far: a dialog that ends before the run does abandons it.
    RunOutcome m_outcome = RunOutcome::kAbandoned;
    // How long the session's end waits for an installation that has begun.
    uint32_t m_nSessionEndWaitMs = 30000;
};
