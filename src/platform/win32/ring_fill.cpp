#include "platform/win32/ring_fill.h"

#include <algorithm>

#include "platform/win32/call_runner.h"

namespace {

// Reads what is there now, 0 bytes at the body's end; returns 0, or the error
// code when a call fails or the handle has been closed. InternetReadFile waits
// for the whole size, so only what is there is asked for: a slow but steady
// body never looks like a stall.
DWORD ReadWhatIsThere(const InternetHandle& request, char* room, uint32_t roomBytes, DWORD* got) {
    *got = 0;
    DWORD available = 0;
    HINTERNET handle = request.Get();
    if (!handle) return ERROR_INTERNET_OPERATION_CANCELLED;
    if (!InternetQueryDataAvailable(handle, &available, 0, 0)) return GetLastError();
    if (available == 0) return 0;
    // Asked again: the owner may have closed it while the query waited.
    handle = request.Get();
    if (!handle) return ERROR_INTERNET_OPERATION_CANCELLED;
    return InternetReadFile(handle, room, std::min<DWORD>(available, roomBytes), got)
               ? 0
               : GetLastError();
}

}  // namespace

// One hand-off between threads per read would cost more than WinInet's own
// reads, which hand out a few KiB each under Wine.
void FillRing(const std::shared_ptr<InternetHandle>& request, ReadRing& ring) {
    for (;;) {
        char* room = nullptr;
        const uint32_t roomBytes = ring.WaitForRoom(&room);
        if (roomBytes == 0) return;
        DWORD got = 0;
        if (const DWORD error = ReadWhatIsThere(*request, room, roomBytes, &got); error != 0) {
            ring.Fail(error);
            return;
        }
        if (got == 0) {
            ring.End(false);
            return;
        }
        if (ring.Filled(got)) CallRunner::WakeCaller();
    }
}
