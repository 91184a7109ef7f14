#include "platform/memory_advice.h"

// Large pages need a privilege that a desktop user does not hold.
void AdviseLargeBuffer(void*, size_t) {}
