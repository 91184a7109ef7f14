// The application object: runs the upgrade dialog once, then lets the program end.
#pragma once

#include "app/win_app.h"

class CUpgradeApp : public CWinApp {
  public:
    // Runs the dialog modally; returns false, so the program ends when it closes.
    bool InitInstance() override;
};

extern CUpgradeApp theApp;
