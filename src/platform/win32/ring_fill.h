// Reading a WinInet response body into a ring, on the call thread that the
// request's blocking calls run on.
#pragma once

#include <memory>

#include "platform/win32/internet_handle.h"
#include "platform/win32/read_ring.h"

// Reads the body of `request` into `ring` until it ends, a call fails, the
// caller has gone or the handle has been closed. The handle is asked for
// before each call, never kept: a closed handle's value may already name
// another request. Runs inside a CallRunner's call.
void FillRing(const std::shared_ptr<InternetHandle>& request, ReadRing& ring);
