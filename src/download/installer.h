// Moves the downloaded files of a run into the installation directory, all of
// them or none.
#pragma once

#include <string>

#include "download/downloader.h"

// Stages a copy of every item's file from `runDir` in a private folder inside
// the installation directory, writes the journal, then moves each current file
// aside and the staged one into its place. On any failure everything done is
// undone in reverse and `failedPath` receives the path that could not be
// written. A stop does not cut it short: it returns settled, either way.
bool InstallItems(const CDownloader& job, const char* runDir, std::string* failedPath);
