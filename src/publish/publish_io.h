// Where the publisher's tool writes: data on standard output, diagnostics on
// standard error, so that the data can be piped.
#pragma once

#include <ostream>
#include <string>

constexpr int kExitAllGood = 0;
constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;

struct PublishIo {
    std::ostream& out;
    std::ostream& err;
    bool progress;  // standard error is a terminal: a progress line is welcome there
};

// "upgrade-publish: SUBJECT: RULE" on standard error.
void Complain(PublishIo& io, const std::string& subject, const std::string& rule);
