// Asks a root for a patch from the installed copy of an item to the listed
// file, and applies it as it arrives into the item's file of the run.
#pragma once

#include "download/attempt_handles.h"
#include "download/downloader.h"
#include "download/transfer.h"
#include "platform/readable_file.h"

enum class PatchOutcome {
    kApplied,  // the file holds the listed file, flushed and rewound
    kNone,     // no usable patch: the file is empty, for the whole file from the same root
};

// Fetches root + "upgrade-patches/<listed md5>/<installed md5>" and decodes it
// against `installed`. A root without the patch (404, 410), a patch refused
// by the decoder or one whose output is not the listed file give kNone.
// Throws AttemptAbandoned, as a whole file's transfer does, when the transfer
// fails (no connection, another error status, a cut or a stall) or the file
// cannot be written; the file is then empty.
PatchOutcome FetchPatch(const TransferContext& context, const char* root, const DownloadItem& item,
                        ReadableFile& installed, const unsigned char installedMd5[16],
                        const char* tempPath, AttemptHandles& handles, AttemptFailure& answer);
