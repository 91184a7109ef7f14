#include "app/upgrade_app.h"

#include "app/upgrade_dlg.h"

CUpgradeApp theApp;

bool CUpgradeApp::InitInstance() {
    CWinApp::InitInstance();
    // Leaving this scope destroys the dialog, which stops a worker still running.
    {
        CUpgradeDlg dlg(CreateUpgradeView());
        m_pMainWnd = &dlg;
        dlg.DoModal();
        m_pMainWnd = nullptr;
    }
    return false;
}
