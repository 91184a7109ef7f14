/*
 * Builds the table on the first call and hands out the same static copy afterwards. The
 * constructor fills it through one running index, so the order of the loops decides which code
 * byte each entry answers to.
 */
#include "patch/code_table.h"

namespace {

constexpr CodedInstruction kNoop{InstructionType::kNoop, 0, 0};
constexpr int kCopyModes = 2 + kNearCacheSize + kSameCacheSize;

CodedInstruction Add(int size) { return {InstructionType::kAdd, uint8_t(size), 0}; }
CodedInstruction Copy(int size, int mode) {
    return {InstructionType::kCopy, uint8_t(size), uint8_t(mode)};
}

struct Table {
    CodeTableEntry entries[256];

    // The table as section 5.6 lays it out, line by line; where a line has two
    // ranges, the first is the outer loop.
    Table() {
        int i = 0;
        entries[i++] = {{InstructionType::kRun, 0, 0}, kNoop};
        entries[i++] = {Add(0), kNoop};
        for (int size = 1; size <= 17; ++size) entries[i++] = {Add(size), kNoop};
        // Each mode takes 16 entries: mode 0 starts at index 19 and mode 8 ends at 162.
        for (int mode = 0; mode < kCopyModes; ++mode) {
            entries[i++] = {Copy(0, mode), kNoop};
            for (int size = 4; size <= 18; ++size) entries[i++] = {Copy(size, mode), kNoop};
        }
        for (int mode = 0; mode <= 5; ++mode) {
            for (int add = 1; add <= 4; ++add) {
                for (int copy = 4; copy <= 6; ++copy) entries[i++] = {Add(add), Copy(copy, mode)};
            }
        }
        for (int mode = 6; mode < kCopyModes; ++mode) {
            for (int add = 1; add <= 4; ++add) entries[i++] = {Add(add), Copy(4, mode)};
        }
        // The nine entries 247 to 255, which bring the index to exactly 256.
        for (int mode = 0; mode < kCopyModes; ++mode) entries[i++] = {Copy(4, mode), Add(1)};
    }
};

}  // namespace

const CodeTableEntry* DefaultCodeTable() {
    // A function-local static is initialized once, even when threads make the first call together.
    static const Table table;
    return table.entries;
}
