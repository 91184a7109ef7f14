// Whether a downloaded file is the one the list describes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/stop_signal.h"
#include "util/md5.h"

// True when `expected` (hex, any case) spells `digest`.
bool DigestMatches(const unsigned char digest[16], const char* expected);
// The same for the digest of what `digest` absorbed; the stream is spent.
bool DigestMatches(Md5Stream& digest, const char* expected);

// The digest `text` in lower case, as the store's entries and the patch
// folder name it.
std::string LowerCaseDigest(const char* text);

// True when `text` is a digest DigestMatches can match: 32 hexadecimal
// digits, either case. Any other text matches no file.
bool IsDigestText(const char* text);

// Maps `file` read-only and adds its first `limit` bytes, or all when it is
// shorter, to `digest`, viewing at most `viewBytes` (not 0) of it at a time.
// Throws as FileMatchesDigest does.
void AbsorbFile(WritableFile& file, uint32_t limit, uint32_t viewBytes, const StopSignal& stop,
                Md5Stream& digest);

// Maps `file` read-only and compares its MD5 with `expected` (hex, any case),
// viewing at most `viewBytes` (not 0) of it at a time. When the file cannot be
// read, throws AttemptAbandoned with the failure's text in g_szStatus, or,
// when `stop` is requested meanwhile, at once and with the text unchanged.
bool FileMatchesDigest(WritableFile& file, const char* expected, uint32_t viewBytes,
                       const StopSignal& stop);
