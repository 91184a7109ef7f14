/*
 * Forwards control operations to the view under the attached item id; calls made before Attach are
 * dropped, not replayed later.
 */
#include "app/dialog_controls.h"

void CDialogItem::Attach(UpgradeView* view, int itemId) {
    m_pView = view;
    m_nID = itemId;
}

void CProgressCtrl::SetRange(int low, int high) {
    if (m_pView) m_pView->SetProgressRange(m_nID, low, high);
}

void CProgressCtrl::SetPos(int position) {
    if (m_pView) m_pView->SetProgressPos(m_nID, position);
}

void CButton::EnableWindow(bool enable) {
    if (m_pView) m_pView->EnableItem(m_nID, enable);
}
