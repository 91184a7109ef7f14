// Moves the downloaded files of a run into the installation directory, all of
// them or none.
#pragma once

#include <string>
#include <vector>

#include "download/downloader.h"

// Stages a copy of every item's file, `files[i]` being the i-th item's, in a
// private folder inside the installation directory, writes the journal, then
// moves each current file aside and the staged one into its place. On any
// failure everything done is undone in reverse and `failedPath` receives the
// path that could not be written. A stop does not cut it short: it returns
// settled, either way.
bool InstallItems(const CDownloader& job, const std::vector<std::string>& files,
                  std::string* failedPath);

// The same for items whose files all wait in `runDir` under their own names.
bool InstallItems(const CDownloader& job, const char* runDir, std::string* failedPath);
