// The dialog's controls as the logic holds them: each forwards to the view
// once DDX_Control has bound it to its item.
#pragma once

#include "app/upgrade_view.h"

class CDialogItem {
  public:
    void Attach(UpgradeView* view, int itemId);

  protected:
    UpgradeView* m_pView = nullptr;
    int m_nID = 0;
};

class CProgressCtrl : public CDialogItem {
  public:
    void SetRange(int low, int high);
    void SetPos(int position);
};

class CButton : public CDialogItem {
  public:
    void EnableWindow(bool enable);
};
