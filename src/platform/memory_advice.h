// Hints about how the engine uses its memory.
#pragma once

#include <cstddef>

// `size` bytes at `memory` (from malloc) are about to be filled front to back:
// the system may back them with large pages, which makes filling a buffer of
// hundreds of MiB several times faster. Commits nothing; a hint the system
// cannot take changes nothing.
void AdviseLargeBuffer(void* memory, size_t size);

// Makes the pages of `size` bytes at `memory` ready to be written without a
// fault, leaving their contents as they are, so it may run on one thread
// while another fills the same bytes. False when the system cannot do it.
bool ReadyPagesForWriting(void* memory, size_t size);
