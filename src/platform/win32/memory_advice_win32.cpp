#include "platform/memory_advice.h"

// Large pages need a privilege that a desktop user does not hold.
void AdviseLargeBuffer(void*, size_t) {}

// No call readies pages of the heap without writing to them.
bool ReadyPagesForWriting(void*, size_t) { return false; }
