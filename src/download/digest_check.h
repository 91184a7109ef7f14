// Whether a downloaded file is the one the list describes.
#pragma once

#include "platform/file_system.h"

// Maps `file` read-only and compares its MD5 with `expected` (hex, any case).
// Throws AttemptAbandoned with the failure's text in g_szStatus.
void VerifyDigest(WritableFile& file, const char* expected);
