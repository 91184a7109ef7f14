// The application object, shaped as the framework's CWinApp: the entry point
// calls InitInstance, and the program ends when it returns false, with the
// exit code ExitInstance gives.
#pragma once

class CDialog;

class CWinApp {
  public:
    virtual ~CWinApp() = default;
    virtual bool InitInstance() { return true; }
    virtual int ExitInstance() { return 0; }

    // The dialog the application runs, while it runs.
    CDialog* m_pMainWnd = nullptr;
};
