// How an attempt is abandoned: the text that explains it is already in
// g_szStatus (a client error leaves the attempt's announcement there).
#pragma once

struct AttemptAbandoned {};

// Formats the failure's text into g_szStatus and abandons the attempt.
[[noreturn]] void FailAttempt(const char* format, ...);
