// Hand-made VCDIFF deltas (RFC 3284) and their gzip streams, for patches no
// encoder writes: each shows one fault the decoder must name.
#pragma once

#include <cstdint>
#include <string>

// An integer in base 128, most significant digit first.
std::string VcdInteger(uint64_t value);

// The header of a delta with this Hdr_Indicator and nothing after it.
std::string VcdHeader(uint8_t indicator = 0);

struct VcdWindow {
    uint8_t indicator = 0;  // VCD_SOURCE 1, VCD_TARGET 2, VCD_ADLER32 4
    uint64_t sourceLength = 0;
    uint64_t sourcePosition = 0;
    uint64_t targetLength = 0;
    uint8_t deltaIndicator = 0;
    std::string data;
    std::string instructions;
    std::string addresses;
    uint32_t adler32 = 0;  // written when VCD_ADLER32 is set
};

// The window section, its lengths as the parts say.
std::string VcdWindowBytes(const VcdWindow& window);

// `bytes` as one gzip stream, as gzip -9n writes it.
std::string Gzip(const std::string& bytes);

// The Adler-32 of `bytes`, as xdelta3 computes a window's.
uint32_t Adler32Of(const std::string& bytes);
