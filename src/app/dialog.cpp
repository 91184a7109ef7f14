/*
 * Passes calls from the dialog to the view it owns, and messages from the view back to the
 * dialog's virtual methods. DoModal hands the dialog to the view as its event receiver; the
 * initialisation message then runs a first data exchange, and EndDialog gives the view the result
 * to finish with.
 */
#include "app/dialog.h"

void DDX_Text(CDataExchange* pDX, int itemId, const std::string& value) {
    if (!pDX->m_bSaveAndValidate) pDX->m_pView->SetItemText(itemId, value.c_str());
}

// Binds in either direction of the exchange, so a later UpdateData only attaches the control
// again.
void DDX_Control(CDataExchange* pDX, int itemId, CDialogItem& control) {
    control.Attach(pDX->m_pView, itemId);
}

CDialog::CDialog(std::unique_ptr<UpgradeView> view) : m_pView(std::move(view)) {}

int CDialog::DoModal() { return m_pView->RunModal(*this); }

void CDialog::EndDialog(int result) { m_pView->EndDialog(result); }

void CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange dx{saveAndValidate, m_pView.get()};
    DoDataExchange(&dx);
}

NotifyTarget CDialog::GetSafeHwnd() { return m_pView->NotifyWindow(); }

intptr_t CDialog::WindowProc(uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == kWmInitDialog) return OnInitDialog();
    if (message == kWmCommand) OnCommand(static_cast<int>(wParam));
    return 0;
}

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::OnOK() { EndDialog(kIdOk); }

void CDialog::OnCancel() { EndDialog(kIdCancel); }

void CDialog::OnCommand(int id) {
    if (id == kIdOk) OnOK();
    if (id == kIdCancel) OnCancel();
}

MessageBoxAnswer CDialog::MessageBox(const char* text, const char* caption, MessageBoxKind kind) {
    return m_pView->MessageBox(text, caption, kind);
}

void CDialog::SetWindowText(const char* text) { m_pView->SetCaption(text); }

void CDialog::SetIcon(int iconId, bool big) { m_pView->SetIcon(iconId, big); }
