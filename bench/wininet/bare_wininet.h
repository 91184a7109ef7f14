// WinInet's own speed: the plainest loop a program can fetch a URL with.
#pragma once

#include <cstdint>
#include <string>

struct BareFigures {
    uint64_t bytes = 0;
    uint64_t reads = 0;
    bool ok = false;
};

// InternetOpenW with the preconfigured proxy, InternetOpenUrlW always from the
// server, then InternetQueryDataAvailable + InternetReadFile into a 1 MiB
// buffer until the end.
BareFigures FetchWithBareWinInet(const std::wstring& url);
