// Moves the downloaded files of a run into the installation directory, all of
// them or none.
#pragma once

#include <string>
#include <vector>

#include "download/downloader.h"

// A downloaded item's file: in the run directory, or an entry of the store,
// which lies inside the installation directory.
struct ItemFile {
    std::string path;
    bool inStore = false;
    // The installed copy is the listed file already: it stays as it is.
    bool kept = false;
};

// Stages every item's file, `files[i]` being the i-th item's, in a private
// folder inside the installation directory, writes the journal, then moves
// each current file aside and the staged one into its place. A store entry is
// staged by rename, so that the disk never needs room for a second copy of
// it; any other file is copied. On any failure everything done is undone in
// reverse, entries not yet moved into place go back to the store, and
// `failedPath` receives the path that could not be written. A stop does not
// cut it short: it returns settled, either way.
bool InstallItems(const CDownloader& job, const std::vector<ItemFile>& files,
                  std::string* failedPath);

// The same for items whose files all wait in `runDir` under their own names.
bool InstallItems(const CDownloader& job, const char* runDir, std::string* failedPath);
