// Whether a mirror serves a patch of the release folder as the upgrader
// would fetch it.
#pragma once

#include <string>

#include "platform/http_client.h"
#include "publish/release_patches.h"

// Asks `url` for `patch` with the upgrader's HTTP client and limits. Empty
// when the answer is a 200 of the patch's length (or of none) that starts
// with its bytes; else what came instead. Reads the patch's head at most,
// never more of a body than the patch's own size.
std::string MirrorPatchFault(const HttpSessionOptions& options, const std::string& url,
                             const ReleasePatch& patch);
