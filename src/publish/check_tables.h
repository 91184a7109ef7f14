// What `check` prints of a mirror report: the tables on standard output, a
// warning per mirror that lacks some patches on standard error.
#pragma once

#include <cstddef>
#include <string>

#include "download/downloader.h"
#include "publish/mirror_check.h"
#include "publish/publish_io.h"

// One line per mirror and file; below it one per mirror saying whether it
// honours Range, and, when the release has `patches`, one per mirror saying
// how many of them it serves.
void PrintCheckTables(const CDownloader& job, const MirrorReport& report, size_t patches,
                      PublishIo& io);

// Names every mirror that serves fewer than `patches` of those in the patch
// folder of `release`, with the first it lacks and why.
void WarnOfMissingPatches(const CDownloader& job, const MirrorReport& report, size_t patches,
                          const std::string& release, PublishIo& io);
