// The check that every file name of a list passes, shared by whatever else
// takes such a name from outside: the journal of an installation holds them.
#pragma once

#include "download/downloader.h"

// The longest name a list entry keeps.
constexpr int kMaxListedNameLength = sizeof(DownloadItem::szName) - 1;

// True when `name` stays inside the directory it is joined to and names a
// plain file on every platform: relative, no "..", no drive, no device name,
// no component ending in a dot or a space.
bool IsAcceptedName(const char* name);
