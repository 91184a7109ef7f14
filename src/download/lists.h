// The rules a listed file name must meet, shared by the upgrader, which
// refuses a list that breaks them, and by the publisher's tool, which refuses
// to write such a list.
#pragma once

#include "download/downloader.h"

// A list entry 'name,size,digest' is read with at most this many bytes.
constexpr int kMaxListEntryBytes = 127;
// A longer name is cut, and the cut name is what gets downloaded and installed.
constexpr int kMaxItemNameBytes = sizeof(DownloadItem::szName) - 1;

// The folder of a release, beside its files on every mirror, that holds the
// patches from older copies: PATCH_FOLDER/<new MD5>/<installed MD5>, in lower
// case. No leading dot, which common server configurations refuse to serve;
// no listed file may stand there, so a list that names it is refused.
constexpr char kPatchFolderName[] = "upgrade-patches";

// Why a name is refused; kNone for a name the upgrader takes.
enum class NameFault {
    kNone,
    kAbsolute,            // starts with a separator
    kColon,               // a drive, or a Windows alternate stream
    kParent,              // a '..' component
    kTrailingDotOrSpace,  // Windows drops it, so the name would land on another file
    kDevice,              // Windows opens a device, not a file
    kReserved,            // the upgrader keeps the name for its own files
};

NameFault ItemNameFault(const char* name);

// True when Windows takes two listed names, or two directory parts of them,
// for one file: '/' and '\' separate alike, and letters match in either case,
// ASCII and the cased letters of code page 936 (fullwidth Latin, Greek,
// Cyrillic, Roman numerals) alike. A double-byte character is compared whole,
// as its trail byte may look like a letter or a separator. One list serves
// every platform, so the publisher's tool refuses such pairs everywhere.
bool SameItemName(const char* a, const char* b);
