/*
 * Fetches a URL through WinInet in a single synchronous loop, discarding the data and counting
 * only bytes and reads. An early return on an error keeps the counts reached so far but leaves ok
 * false, so a caller must test ok before using them.
 */
#include "bare_wininet.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_TRANSFER_BINARY,
// as the engine opens its URLs.
constexpr DWORD kOpenUrlFlags = 0x84000002;
constexpr DWORD kBufferBytes = 1 << 20;

struct HandleCloser {
    void operator()(void* handle) const { InternetCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

}  // namespace

BareFigures FetchWithBareWinInet(const std::wstring& url) {
    BareFigures figures;
    Handle session(
        InternetOpenW(L"wininet_bench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return figures;
    // Declared after the session, so it is closed before it.
    Handle request(InternetOpenUrlW(session.get(), url.c_str(), nullptr, 0, kOpenUrlFlags, 0));
    if (!request) return figures;
    std::vector<char> buffer(kBufferBytes);
    for (;;) {
        DWORD available = 0;
        if (!InternetQueryDataAvailable(request.get(), &available, 0, 0)) return figures;
        // Success with nothing available marks the end of the body.
        if (available == 0) break;
        DWORD got = 0;
        if (!InternetReadFile(request.get(), buffer.data(), std::min(available, kBufferBytes),
                              &got)) {
            return figures;
        }
        figures.bytes += got;
        ++figures.reads;
    }
    figures.ok = true;
    return figures;
}
