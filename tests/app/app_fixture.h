// What the dialog's tests share: a program directory of their own (the
// dialog is pointed at it through its C++ interface), a private TMPDIR for
// the worker, and a dialog over a RecordingView that records what it hands to
// the shell instead of opening it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/upgrade_dlg.h"
#include "recording_view.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

class TestUpgradeDlg : public CUpgradeDlg {
  public:
    explicit TestUpgradeDlg(std::string modulePath)
        : TestUpgradeDlg(new RecordingView, std::move(modulePath)) {}

    RecordingView& View() { return *m_view; }
    // Every path handed to the shell, in order.
    std::vector<std::string> opened;
    // What the shell answers.
    bool openSucceeds = true;

  protected:
    bool ReadModulePath(char* out, size_t size) override;
    bool OpenInShell(const char* path) override {
        opened.emplace_back(path);
        return openSucceeds;
    }

  private:
    TestUpgradeDlg(RecordingView* view, std::string modulePath);

    RecordingView* m_view;
    std::string m_modulePath;
};

class AppDirTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Ends in the native separator, as the dialog's m_strAppDir does.
    const std::string& AppDir() const { return m_appDir; }
    std::string ModulePath() const { return m_appDir + "upgrade"; }
    std::string IniPath() const { return m_appDir + "update.ini"; }
    bool IniExists() const;
    void WriteIni(const std::string& content) const;

  private:
    ScopedTempRoot m_root{"upgrade-app-test-"};
    std::string m_appDir;
};

// An update.ini with the four keys, each left out when its value is null.
std::string IniText(const char* root, const char* list, const char* load, const char* title);

// Delivers a notification as the view would, from the worker's post.
void Notify(ViewEvents& events, const char* name, intptr_t value);
