// A buffer that holds one window's bytes: it grows to the largest window seen
// and is reused, never copied, since each window starts it afresh.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

struct ByteBlock {
    std::unique_ptr<unsigned char[]> bytes;
    size_t capacity = 0;

    // Room for `length` bytes, the old contents dropped; false when memory is
    // short. Even an empty window gets a byte, so no copy ever sees a null pointer.
    bool Hold(size_t length) {
        if (length == 0) length = 1;
        if (length <= capacity) return true;
        bytes.reset();
        capacity = 0;
        bytes.reset(new (std::nothrow) unsigned char[length]);
        if (!bytes) return false;
        capacity = length;
        return true;
    }
};
