// Moves the downloaded files of a run into the installation directory.
#pragma once

#include "download/downloader.h"
#include "platform/file_system.h"

// For every item in list order copies its file in `runDir` over its installed
// path, then deletes the downloaded file. Every item is tried. Returns false
// when a copy failed, with the first installed path that was not written in
// `failedPath`.
bool InstallItems(const CDownloader& job, const char* runDir, char (&failedPath)[kMaxPathBytes]);
