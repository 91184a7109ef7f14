/*
 * Makes uniquely named directories and redirects the temporary-directory variable, undoing both in
 * destructors. ScopedTempRoot joins the two: the root is made where the variable pointed before,
 * and the override starts only once "tmp" exists below it. Members go in reverse order, so the
 * variable is restored before the tree is deleted. The variable belongs to the whole process, so
 * nested overrides must end in reverse order.
 */
#include "support/temp_dirs.h"

#include <cstdlib>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// The variable the system's temporary directory comes from.
constexpr char kTempVariable[] = "TMP";

// A new directory named `prefix` and a few random characters; "" when none could be made.
std::string MakeUniqueDirectory(const fs::path& base, const std::string& prefix) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path path = base / (prefix + std::to_string(random() % 1000000));
        std::error_code error;
        // False also means the name was taken, so another number is tried.
        if (fs::create_directory(path, error)) return path.string();
    }
    return std::string();
}

void SetVariable(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }
// An empty value removes the variable.
void UnsetVariable(const char* name) { _putenv_s(name, ""); }
#else
constexpr char kTempVariable[] = "TMPDIR";

std::string MakeUniqueDirectory(const fs::path& base, const std::string& prefix) {
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    // mkdtemp writes its random characters over the six X's, so `pattern` then holds the real
    // path.
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

void SetVariable(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
void UnsetVariable(const char* name) { unsetenv(name); }
#endif

}  // namespace

ScratchDir::ScratchDir(const std::string& prefix) {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) base = "/tmp";
    m_path = MakeUniqueDirectory(base, prefix);
}

ScratchDir::~ScratchDir() {
    if (m_path.empty()) return;
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_path, ignored);
}

TmpdirOverride::TmpdirOverride(const std::string& dir) {
    // Copied before the change, which may invalidate getenv's pointer; an unset variable leaves
    // m_saved without a value.
    if (const char* saved = std::getenv(kTempVariable)) m_saved = saved;
    SetVariable(kTempVariable, dir);
}

TmpdirOverride::~TmpdirOverride() {
    if (m_saved) {
        SetVariable(kTempVariable, *m_saved);
    } else {
        UnsetVariable(kTempVariable);
    }
}

ScopedTempRoot::ScopedTempRoot(const std::string& prefix) : m_root(prefix) {
    if (Root().empty()) return;
    m_tmpDir = Root() + "/tmp";
    std::error_code error;
    if (fs::create_directory(m_tmpDir, error)) m_tmpdir.emplace(m_tmpDir);
}
