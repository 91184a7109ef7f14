/*
 * Writes time-stamped lines to the log and remembers how the last failed attempt ended, for use in
 * the closing line. The entries all go through Line, which takes m_mutex itself; the mutex is not
 * recursive, so a caller must have released it first. Without an open file nothing is written.
 */
#include "app/run_log.h"

#include <ctime>

#include "platform/command_line.h"
#include "platform/request_url.h"
#include "platform/text_encoding.h"

namespace {

const char* OutcomeName(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::kUpgraded:
            return "upgraded";
        case RunOutcome::kGaveUp:
            return "gave up";
        case RunOutcome::kNothingToDo:
            return "nothing done";
        case RunOutcome::kIniRefused:
            return "update.ini refused";
        case RunOutcome::kAbandoned:
            return "abandoned";
        case RunOutcome::kDirectoryBusy:
            return "another upgrader works on this directory";
        case RunOutcome::kUsageError:
            return "usage error";
    }
    return "";
}

// "HTTP 404" or "client error 7": what the server or the client answered.
std::string AnswerOf(const AttemptFailure& failure) {
    // A client error takes precedence: clientError 7 with httpStatus 200 gives "client error 7".
    if (failure.clientError != 0) return "client error " + std::to_string(failure.clientError);
    if (failure.httpStatus != 0) return "HTTP " + std::to_string(failure.httpStatus);
    return "no answer";
}

}  // namespace

RunLog::RunLog(const std::string& path) {
    if (!path.empty()) m_file.reset(OpenFileForAppending(path));
}

void RunLog::Text(const char* text) {
    if (m_file) Line(Cp936ToUtf8(text));
}

void RunLog::AttemptFailed(const AttemptFailure& failure) {
    if (!m_file) return;
    const std::string answer = AnswerOf(failure);
    std::string line = "attempt failed: ";
    // The URL as it went out.
    if (!failure.url.empty()) line += EncodeRequestUrl(Cp936ToUtf8(failure.url.c_str())) + ": ";
    Line(line + answer + ": " + Cp936ToUtf8(failure.text.c_str()));
    // Locked only now, because Line above takes the same mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastFailure = answer;
}

void RunLog::LaunchFailed(const char* path) {
    if (m_file) Line(std::string("cannot open load: ") + Cp936ToUtf8(path));
}

void RunLog::InstallationBegun() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A run that gives up after this point failed in the installation, so its closing line must
    // not name an earlier attempt that was made good.
    m_lastFailure.clear();
}

void RunLog::Outcome(RunOutcome outcome) {
    if (!m_file) return;
    std::string line =
        "exit code " + std::to_string(static_cast<int>(outcome)) + ": " + OutcomeName(outcome);
    {
        // The scope ends the lock before Line takes it again.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (outcome == RunOutcome::kGaveUp && !m_lastFailure.empty()) {
            line += "; the last attempt ended with " + m_lastFailure;
        }
    }
    Line(line);
}

void RunLog::Line(const std::string& utf8) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::time_t now = std::time(nullptr);
    char stamp[32] = "";
    // std::localtime returns a shared buffer, read here under the lock; if it fails, the stamp
    // stays empty and the line is still written.
    if (const std::tm* local = std::localtime(&now)) {
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", local);
    }
    // Each line goes out at once: a host may read the log while the run goes on.
    std::fprintf(m_file.get(), "%s %s\n", stamp, utf8.c_str());
    std::fflush(m_file.get());
}
