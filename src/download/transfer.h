// One attempt's HTTP transfer of one item from one root into its temporary file.
#pragma once

#include "download/attempt_handles.h"
#include "download/downloader.h"
#include "platform/http_client.h"
#include "util/md5.h"

class RunReporter;
class StopSignal;
class TransferBuffer;

struct TransferContext {
    const RunOptions& options;
    StopSignal& stop;
    RunReporter& reporter;
    TransferBuffer& buffer;
};

// The client's limits for a run's options: the same head, stall and
// low-speed limits for everyone who fetches as the upgrader does.
HttpSessionOptions SessionOptions(const RunOptions& options);

// The MD5 of a file, when it was taken as the body arrived.
struct BodyDigest {
    Md5Stream md5;
    bool taken = false;  // false: the file itself must be read for it
};

// How the body reached the file.
enum class BodyTaken {
    kWhole,    // the file holds the answer's whole body
    kJoined,   // the answer's body continued the bytes the file held
    kNothing,  // the answer could not continue them: the file was emptied, no body taken
};

// Fetches root + item.szName into handles.file (open at `tempPath`, holding
// `stored` bytes of the item already), then flushes it and rewinds it. With
// bytes stored it asks for the rest: a 206 that holds exactly the rest, of a
// file of the listed size, is appended; a 200 replaces what the file held; a
// 416 or any other 206 empties the file and takes nothing, for the caller to
// ask again without a range. With an MD5 listed, a 200 whose Content-Length
// is not the listed size fails before anything is reserved or written.
// The session and the request stay in `handles` for the attempt's clean-up.
// `answer` gets the URL and what the server or the client answered, as they
// become known, the client's error code when the body broke off on its side
// included. Throws AttemptAbandoned (its text in g_szStatus, or unchanged
// after a client error) or std::bad_alloc. A failure leaves the file of an
// item that can be continued (IsResumable) with bytes a later attempt can
// continue from, or empty: what it held before an answer that says nothing of
// them stays, as does what arrived of a body of the listed size; anything
// else is dropped. Any other item's file is the run's to delete. `digest`,
// when not null, takes the MD5 of a body of known length as it arrives, the
// stored bytes of a joined file included.
BodyTaken TransferFile(const TransferContext& context, const char* root, const DownloadItem& item,
                       uint32_t stored, const char* tempPath, AttemptHandles& handles,
                       AttemptFailure& answer, BodyDigest* digest);
