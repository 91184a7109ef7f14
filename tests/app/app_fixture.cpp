#include "app_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/file_system.h"
#include "platform/notify.h"

namespace fs = std::filesystem;

TestUpgradeDlg::TestUpgradeDlg(RecordingView* view, std::string modulePath)
    : CUpgradeDlg(std::unique_ptr<UpgradeView>(view)),
      m_view(view),
      m_modulePath(std::move(modulePath)) {}

bool TestUpgradeDlg::ReadModulePath(char* out, size_t size) {
    if (m_modulePath.size() >= size) return false;
    std::memcpy(out, m_modulePath.c_str(), m_modulePath.size() + 1);
    return true;
}

void AppDirTest::SetUp() {
    std::random_device random;
    m_root =
        (fs::temp_directory_path() / ("upgrade-app-test-" + std::to_string(random()))).string();
    ASSERT_TRUE(fs::create_directories(fs::path(m_root) / "app"));
    ASSERT_TRUE(fs::create_directories(fs::path(m_root) / "tmp"));
    m_appDir = m_root + kNativeDirSeparator + "app" + kNativeDirSeparator;
    // The worker's transient files stay inside this test's directory.
    const char* saved = std::getenv("TMPDIR");
    m_hadTmpDir = saved != nullptr;
    if (saved) m_savedTmpDir = saved;
    setenv("TMPDIR", (m_root + kNativeDirSeparator + "tmp").c_str(), 1);
}

void AppDirTest::TearDown() {
    if (m_hadTmpDir) {
        setenv("TMPDIR", m_savedTmpDir.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

bool AppDirTest::IniExists() const { return fs::exists(IniPath()); }

void AppDirTest::WriteIni(const std::string& content) const { WriteWholeFile(IniPath(), content); }

std::string IniText(const char* root, const char* list, const char* load, const char* title) {
    std::string text = "[UPDATE]\r\n";
    const std::pair<const char*, const char*> entries[] = {
        {"root", root}, {"list", list}, {"load", load}, {"title", title}};
    for (const auto& [key, value] : entries) {
        if (value) text += std::string(key) + "=" + value + "\r\n";
    }
    return text;
}

void Notify(ViewEvents& events, const char* name, intptr_t value) {
    events.WindowProc(RegisterNotification(name), 0, value);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}
