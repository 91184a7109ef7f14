/*
 * Prepares the directories of an engine test, runs a download job to its end, and builds and
 * compares the tokens that stand for its notices. A test joins expected tokens from Attempt,
 * Verify, Finish and the like, and TokensMatch holds them against the recorded ones. The catalogue
 * texts are CP936 and pass through Shown, so that both sides compare as UTF-8.
 */
#include "engine/engine_fixture.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "engine/recording_receiver.h"
#include "platform/text_encoding.h"
#include "util/messages.h"

namespace fs = std::filesystem;

void EngineTest::SetUp() {
    // A failed assertion leaves only this function, with both paths still empty; a derived SetUp
    // calls this one before its own steps.
    ASSERT_TRUE(m_root.Ok());
    m_tempDir = m_root.TmpDir() + "/";
    m_appDir = m_root.Root() + "/app/";
    fs::create_directories(m_appDir);
}

std::map<std::string, std::string> EngineTest::FilesBelow(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        // generic_string gives '/' on Windows too, so expected maps read the same everywhere;
        // empty directories leave no entry.
        files[fs::relative(entry.path(), dir).generic_string()] = ReadFile(entry.path().string());
    }
    return files;
}

void UseTestPace(RunOptions& options, int startServer) {
    // Where posts arrive on another thread, a receiver usually copies each
    // shown text within this; a loaded machine may not, hence the overload
    // below for runs whose texts a test compares.
    options.pauseMs = 20;
    options.startServer = startServer;
}

void UseTestPace(RunOptions& options, RecordingReceiver& receiver, int startServer) {
    UseTestPace(options, startServer);
    options.statusPosted = receiver.TextsReadInTurn();
}

intptr_t RunToEnd(const std::string& roots, const std::string& list, const std::string& appDir,
                  RecordingReceiver& receiver, const std::function<void(CDownloader&)>& prepare) {
    CDownloader job;
    UseTestPace(job.m_options, receiver);
    // Called after the test pace is set and before the start, so its changes win and the run sees
    // them.
    if (prepare) prepare(job);
    if (!job.Start(roots.c_str(), list.c_str(), appDir.c_str(), receiver.Target())) {
        ADD_FAILURE() << "the run did not start";
        return -1;
    }
    intptr_t outcome = -1;
    if (!receiver.WaitForFinish(&outcome)) ADD_FAILURE() << "the run did not end";
    return outcome;
}

std::string TestNameOf(std::string name) {
    for (char& c : name) {
        // Test names may hold only letters, digits and '_': "not found" becomes "not_found". The
        // cast matters because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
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
    // Cut at the first '%': "error %d" gives "M:error *". A format without one is kept whole
    // before the '*'.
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
    // Compares all but the '*': "M:ab*" takes any token beginning with "M:ab", while a shorter
    // token such as "M:a" differs.
    return actual.compare(0, expected.size() - 1, expected, 0, expected.size() - 1) == 0;
}

std::string Listed(const TokenList& tokens) {
    std::string text;
    for (const std::string& token : tokens) text += "\n    " + token;
    return text;
}

}  // namespace

::testing::AssertionResult TokensMatch(const TokenList& expected, const TokenList& actual) {
    // Lists of different lengths fail here, which also keeps the index below within both.
    bool same = expected.size() == actual.size();
    for (size_t i = 0; same && i < expected.size(); ++i)
        same = TokenMatches(expected[i], actual[i]);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected:" << Listed(expected) << "\n  actual:" << Listed(actual);
}
