// One attempt's HTTP transfer of one item from one root into its temporary file.
#pragma once

#include "download/attempt_handles.h"
#include "download/downloader.h"
#include "platform/http_client.h"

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

// Fetches root + item.szName into handles.file (open, empty, at `tempPath`),
// then flushes it and rewinds it. The session and the request stay in
// `handles` for the attempt's clean-up. `answer` gets the URL and what the
// server or the client answered, as they become known. Throws AttemptAbandoned (its text in
// g_szStatus, or unchanged after a client error) or std::bad_alloc.
void TransferFile(const TransferContext& context, const char* root, const DownloadItem& item,
                  const char* tempPath, AttemptHandles& handles, AttemptFailure& answer);
