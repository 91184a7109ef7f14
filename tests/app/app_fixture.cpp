/*
 * Implements the shared set-up for the dialog's tests. SetUp creates the program directory that
 * the ini helpers write to and look in, IniText composes the content, and Notify feeds an event to
 * the view's receiver. The test must pass the module path to the dialog itself, since the two
 * classes are not connected here.
 */
#include "app_fixture.h"

#include <cstring>
#include <filesystem>

#include "platform/file_system.h"
#include "platform/notify.h"

namespace fs = std::filesystem;

// The base class takes ownership of the view; m_view is a second, non-owning pointer for the
// test's access and must not be deleted.
TestUpgradeDlg::TestUpgradeDlg(RecordingView* view, std::string modulePath)
    : CUpgradeDlg(std::unique_ptr<UpgradeView>(view)),
      m_view(view),
      m_modulePath(std::move(modulePath)) {
    // Most tests read update.ini as a build without keys does; those about
    // signatures set the keys.
    m_strTrustedKeys.clear();
}

bool TestUpgradeDlg::ReadModulePath(char* out, size_t size) {
    // Equality fails too, because the NUL needs a byte: a path of 7 bytes needs a size of 8.
    if (m_modulePath.size() >= size) return false;
    std::memcpy(out, m_modulePath.c_str(), m_modulePath.size() + 1);
    return true;
}

void AppDirTest::SetUp() {
    ASSERT_TRUE(m_root.Ok());
    m_appDir = m_root.Root() + kNativeDirSeparator + "app" + kNativeDirSeparator;
    ASSERT_TRUE(fs::create_directories(m_appDir));
}

bool AppDirTest::IniExists() const { return fs::exists(IniPath()); }

void AppDirTest::WriteIni(const std::string& content) const { WriteFile(IniPath(), content); }

std::string IniText(const char* root, const char* list, const char* load, const char* title) {
    std::string text = "[UPDATE]\r\n";
    const std::pair<const char*, const char*> entries[] = {
        {"root", root}, {"list", list}, {"load", load}, {"title", title}};
    for (const auto& [key, value] : entries) {
        // Null drops the line, whereas an empty string still writes "key=", so tests can tell a
        // missing key from an empty one.
        if (value) text += std::string(key) + "=" + value + "\r\n";
    }
    return text;
}

void Notify(ViewEvents& events, const char* name, intptr_t value) {
    events.WindowProc(RegisterNotification(name), 0, value);
}
