// A modal dialog over an UpgradeView, shaped as the framework's CDialog: the
// view delivers every message to WindowProc, which routes initialisation and
// commands to the virtual operations a dialog overrides.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/dialog_controls.h"
#include "app/upgrade_view.h"

struct CDataExchange {
    bool m_bSaveAndValidate;
    UpgradeView* m_pView;
};

// Pushes `value` to a text item. The dialog's only text item is a static the
// user cannot change, so nothing is read back when saving.
void DDX_Text(CDataExchange* pDX, int itemId, const std::string& value);
void DDX_Control(CDataExchange* pDX, int itemId, CDialogItem& control);

class CDialog : public ViewEvents {
  public:
    explicit CDialog(std::unique_ptr<UpgradeView> view);
    virtual ~CDialog() = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the view modally; returns the result given to EndDialog.
    int DoModal();
    void EndDialog(int result);
    void UpdateData(bool saveAndValidate);
    NotifyTarget GetSafeHwnd();

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    // Performs the first data exchange.
    virtual bool OnInitDialog();
    // Enter; the framework's default ends the dialog.
    virtual void OnOK();
    // Escape or a close request; the framework's default ends the dialog.
    virtual void OnCancel();
    // The message map: a control's command, or kIdOk / kIdCancel.
    virtual void OnCommand(int id);

    MessageBoxAnswer MessageBox(const char* text, const char* caption, MessageBoxKind kind);
    void SetWindowText(const char* text);
    void SetIcon(int iconId, bool big);

  private:
    std::unique_ptr<UpgradeView> m_pView;
};
