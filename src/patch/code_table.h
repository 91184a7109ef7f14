// The default instruction code table of RFC 3284 (section 5.6), the only one
// a patch may use.
#pragma once

#include <cstdint>

enum class InstructionType : uint8_t { kNoop = 0, kAdd = 1, kRun = 2, kCopy = 3 };

struct CodedInstruction {
    InstructionType type;
    uint8_t size;  // 0: the size follows in the instructions section
    uint8_t mode;  // a COPY's address mode
};

struct CodeTableEntry {
    CodedInstruction first;
    CodedInstruction second;
};

// The default table's address caches: near and same (section 5.1).
constexpr int kNearCacheSize = 4;
constexpr int kSameCacheSize = 3;

// The 256 entries, indexed by the code byte.
const CodeTableEntry* DefaultCodeTable();
