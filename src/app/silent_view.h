// What every platform's silent view shares: nothing is shown, and a box is
// answered at once as if closed, so nothing ever waits for a person.
#pragma once

#include "app/upgrade_view.h"

class SilentView : public UpgradeView {
  public:
    void SetIcon(int, bool) override {}
    void SetCaption(const char*) override {}
    void SetItemText(int, const char*) override {}
    void EnableItem(int, bool) override {}
    void SetProgressRange(int, int, int) override {}
    void SetProgressPos(int, int) override {}
    MessageBoxAnswer MessageBox(const char*, const char*, MessageBoxKind kind) override {
        return kind == MessageBoxKind::kErrorOk ? MessageBoxAnswer::kOk : MessageBoxAnswer::kNo;
    }
};
