#include "support/temp_dirs.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& prefix) {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data())) m_path = pattern;
}

ScratchDir::~ScratchDir() {
    if (m_path.empty()) return;
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

TmpdirOverride::TmpdirOverride(const std::string& dir) {
    if (const char* saved = std::getenv("TMPDIR")) m_saved = saved;
    setenv("TMPDIR", dir.c_str(), 1);
}

TmpdirOverride::~TmpdirOverride() {
    if (m_saved) {
        setenv("TMPDIR", m_saved->c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

ScopedTempRoot::ScopedTempRoot(const std::string& prefix) : m_root(prefix) {
    if (Root().empty()) return;
    m_tmpDir = Root() + "/tmp";
    std::error_code error;
    if (fs::create_directory(m_tmpDir, error)) m_tmpdir.emplace(m_tmpDir);
}
