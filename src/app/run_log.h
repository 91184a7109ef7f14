// The log a host asks for on the command line: one UTF-8 line per entry, after
// the local time. Both threads write to it. A log that cannot be opened or
// written is simply not written: the run never depends on it.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "app/run_outcome.h"
#include "download/downloader.h"

class RunLog {
  public:
    // An empty path keeps no log.
    explicit RunLog(const std::string& path);

    bool IsOpen() const { return m_file != nullptr; }
    // A code page 936 text, as the status line or a box would show it.
    void Text(const char* text);
    // A failed attempt: its URL, what ended it, and its text.
    void AttemptFailed(const AttemptFailure& failure);
    // The "load" target (a code page 936 path) could not be opened after success.
    void LaunchFailed(const char* path);
    // Every file arrived: no failed attempt ends the run any more.
    void InstallationBegun();
    // The run's end; when it gave up, also what ended the last failed attempt.
    void Outcome(RunOutcome outcome);

  private:
    void Line(const std::string& utf8);

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::mutex m_mutex;
    std::unique_ptr<std::FILE, FileCloser> m_file;
    // What ended the last failed attempt ("HTTP 404"); empty before any failed.
    std::string m_lastFailure;
};
