#include "engine/engine_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/text_encoding.h"
#include "util/messages.h"

namespace fs = std::filesystem;

void EngineTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "engine-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    m_tempDir = m_root + "/tmp/";
    m_appDir = m_root + "/app/";
    fs::create_directories(m_tempDir);
    fs::create_directories(m_appDir);
    const char* saved = std::getenv("TMPDIR");
    m_hadTmpDir = saved != nullptr;
    if (saved) m_savedTmpDir = saved;
    setenv("TMPDIR", (m_root + "/tmp").c_str(), 1);
}

void EngineTest::TearDown() {
    if (m_hadTmpDir) {
        setenv("TMPDIR", m_savedTmpDir.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

std::map<std::string, std::string> EngineTest::FilesBelow(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        files[fs::relative(entry.path(), dir).string()] = ReadFile(entry.path().string());
    }
    return files;
}

std::vector<std::string> EngineTest::EntriesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string Shown(const char* text) { return "M:" + Cp936ToUtf8(text); }

std::string ShownWith(const char* format, const char* argument) {
    char text[1024];
    std::snprintf(text, sizeof text, format, argument);
    return Shown(text);
}

std::string ShownWith(const char* format, int argument) {
    char text[1024];
    std::snprintf(text, sizeof text, format, argument);
    return Shown(text);
}

std::string ShownPrefix(const char* format) {
    const std::string text = format;
    return Shown(text.substr(0, text.find('%')).c_str()) + "*";
}

TokenList Attempt(const char* name) { return {"P1", ShownWith(msg::kDownloadingFmt, name)}; }
TokenList Verify() { return {Shown(msg::kVerifying)}; }
TokenList TryNext() { return {Shown(msg::kTryNextServer)}; }
TokenList Install() { return {"L", Shown(msg::kInstalling)}; }
TokenList Finish(int value) { return {"F" + std::to_string(value)}; }

TokenList Join(std::initializer_list<TokenList> parts) {
    TokenList joined;
    for (const TokenList& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

namespace {

bool TokenMatches(const std::string& expected, const std::string& actual) {
    if (expected.empty() || expected.back() != '*') return expected == actual;
    return actual.compare(0, expected.size() - 1, expected, 0, expected.size() - 1) == 0;
}

std::string Listed(const TokenList& tokens) {
    std::string text;
    for (const std::string& token : tokens) text += "\n    " + token;
    return text;
}

}  // namespace

::testing::AssertionResult TokensMatch(const TokenList& expected, const TokenList& actual) {
    bool same = expected.size() == actual.size();
    for (size_t i = 0; same && i < expected.size(); ++i)
        same = TokenMatches(expected[i], actual[i]);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected:" << Listed(expected) << "\n  actual:" << Listed(actual);
}
