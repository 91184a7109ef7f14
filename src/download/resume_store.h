// Where the bytes of a broken download wait for the next attempt, in this run
// or a later one: a folder in the installation directory with one file per
// listed file that has a size and an MD5, named from the two. Whatever the
// folder holds is outside input: only regular files of the current list's
// names are ever opened, never through a link, never beyond the listed size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "download/downloader.h"
#include "platform/file_system.h"

// Whether an item's bytes can wait in the store: only a digest can tell that
// bytes joined from two answers make the listed file.
bool IsResumable(const DownloadItem& item);

class ResumeStore {
  public:
    // Makes the folder of `job`'s installation directory when it is missing,
    // and deletes whatever it holds that is no entry of `job`'s resumable
    // items. A folder that cannot be had leaves the store unusable, and the
    // run as it would be without one.
    void Open(const CDownloader& job);

    // The entry of a resumable item, opened to continue it: its path goes to
    // `path` and its length, at most the item's size, to *stored (a longer
    // entry is emptied). Whatever else stands at that name is deleted first.
    // Null when the store is unusable, takes no entries, or the entry cannot be had.
    std::unique_ptr<WritableFile> OpenEntry(const DownloadItem& item, char (&path)[kMaxPathBytes],
                                            uint32_t* stored) const;

    // Takes no entry any more in this run, after one met a full disk: the
    // items to come wait in the run directory, as they would without a store.
    void StopTaking() { m_taking = false; }

    // Deletes the entries that hold nothing, and the folder when nothing is
    // left in it, so that a run that leaves nothing to continue leaves no trace.
    void Tidy() const;

    // Deletes the folder with everything it holds, once its files are installed.
    void Empty();

  private:
    std::string m_dir;  // ends in a separator; empty while unusable
    bool m_taking = true;
};
