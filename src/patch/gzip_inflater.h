// zlib's inflate over one gzip stream (RFC 1952), owned for as long as it lives.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "patch/patch_fault.h"

class GzipInflater {
  public:
    // Takes a piece of inflated output; a fault stops the inflating.
    using Taker = std::function<PatchFault(const unsigned char*, size_t)>;

    GzipInflater();
    ~GzipInflater();
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    // Inflates the next piece of the stream, handing the output to `take` as it
    // comes. Bytes after the stream's end are a fault: a patch is one stream.
    PatchFault Inflate(const unsigned char* data, size_t length, const Taker& take);
    bool Ended() const { return m_ended; }

  private:
    z_stream m_stream{};
    bool m_ready = false;
    bool m_ended = false;
    std::vector<unsigned char> m_output;
};
