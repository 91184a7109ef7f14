// What every engine test sets up: a directory of its own holding the system's
// temporary directory (TMPDIR points there) and the installation directory,
// plus helpers to look at files and to spell the expected notices.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download/downloader.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Ends in '/'.
    const std::string& TempDir() const { return m_tempDir; }
    const std::string& AppDir() const { return m_appDir; }

    // Every regular file below `dir`, by path relative to it (with '/'), with its content.
    static std::map<std::string, std::string> FilesBelow(const std::string& dir);

  private:
    ScopedTempRoot m_root{"engine-test-"};
    std::string m_tempDir;
    std::string m_appDir;
};

class RecordingReceiver;

// Tests run at a short pace from a fixed root, so their runs are quick and repeatable.
void UseTestPace(RunOptions& options, int startServer = 0);
// The same, with the worker waiting after each shown text until `receiver`
// has read it, for runs whose texts a test compares.
void UseTestPace(RunOptions& options, RecordingReceiver& receiver, int startServer = 0);

// Runs `list` from `roots` into `appDir` with a job at the test pace, which
// `prepare` may change before the start, until the job has gone: the value
// of "DownMsg_Finish", or -1, with a failure added, when the run did not
// start or did not end.
intptr_t RunToEnd(const std::string& roots, const std::string& list, const std::string& appDir,
                  RecordingReceiver& receiver,
                  const std::function<void(CDownloader&)>& prepare = nullptr);

// A catalogue text with its placeholder filled, as the UTF-8 shown-text token "M:...".
std::string Shown(const char* text);
std::string ShownWith(const char* format, const char* argument);
std::string ShownWith(const char* format, int argument);
// A token matching the catalogue text `format` whatever fills its placeholder.
std::string ShownPrefix(const char* format);

// Token sequences of a run's notices, see Tokens(): an attempt's start,
// a verification, a move to the next server, the installation, the end.
using TokenList = std::vector<std::string>;
TokenList Attempt(const char* name);
TokenList Verify();
TokenList TryNext();
TokenList Install();
TokenList Finish(int value);
TokenList Join(std::initializer_list<TokenList> parts);

// Equal token lists, where an expected token ending in '*' matches any token
// that starts with the rest of it.
::testing::AssertionResult TokensMatch(const TokenList& expected, const TokenList& actual);

// A table row's `name` as its test's name, each character but a letter or a
// digit made '_': INSTANTIATE_TEST_SUITE_P(..., ValuesIn(rows), RowName()).
std::string TestNameOf(std::string name);
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return TestNameOf(info.param.name);
    }
};
