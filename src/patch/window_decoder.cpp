/*
 * Rebuilds one target window from its delta encoding. DecodeWindow reads the lengths, cuts what
 * remains into three sections and hands them to a WindowRun, which steps through the instruction
 * bytes. Each byte picks a table entry of up to two instructions, which draw literal bytes from
 * the data section or a copy address from the addresses section. The sections advance
 * independently but must all be used up when the target is full. On failure the target may be
 * partly written and *length is left alone.
 */
#include "patch/window_decoder.h"

#include <zlib.h>

#include <cstring>
#include <initializer_list>

#include "patch/code_table.h"

namespace {

constexpr int kModeSelf = 0;
constexpr int kModeHere = 1;
// Modes from 2 up to here name one near slot each; with four near slots those are 2 to 5, and 6 is
// the first same mode.
constexpr int kFirstSameMode = 2 + kNearCacheSize;

// The recent addresses COPYs are coded against (section 5.1), empty at the
// start of every window.
class AddressCache {
  public:
    // The address coded in `mode`; false when the addresses section runs out
    // or the sum leaves 64 bits.
    bool Decode(int mode, uint64_t here, DeltaBytes& addresses, uint64_t* address) {
        uint8_t byte = 0;
        uint64_t value = 0;
        if (mode >= kFirstSameMode) {
            // A same mode spends a single byte, not an integer, to pick one of its 256 entries:
            // the second such mode with byte 5 reads entry 261.
            if (addresses.Byte(&byte) != ReadResult::kDone) return false;
            *address = m_same[(mode - kFirstSameMode) * 256 + byte];
        } else {
            if (addresses.Integer(&value) != ReadResult::kDone) return false;
            if (mode == kModeSelf) {
                *address = value;
            } else if (mode == kModeHere) {
                if (value > here) return false;
                *address = here - value;
            } else {
                const uint64_t near = m_near[mode - 2];
                if (value > UINT64_MAX - near) return false;
                *address = near + value;
            }
        }
        // Every decoded address enters both caches, whatever its mode, because later modes refer
        // to the caches as the encoder had them. The near cache is a ring that overwrites its
        // oldest entry; the same cache is indexed by the address modulo its size.
        m_near[m_nextNear] = *address;
        m_nextNear = (m_nextNear + 1) % kNearCacheSize;
        m_same[*address % (kSameCacheSize * 256)] = *address;
        return true;
    }

  private:
    uint64_t m_near[kNearCacheSize] = {};
    int m_nextNear = 0;
    uint64_t m_same[kSameCacheSize * 256] = {};
};

// Carries the state of one window: m_done and the address cache start fresh, so an object serves a
// single Run. It keeps references to the frame and the source, which must outlive it.
class WindowRun {
  public:
    WindowRun(const WindowFrame& frame, SourceCache& source, unsigned char* target, size_t length)
        : m_frame(frame), m_source(source), m_target(target), m_length(length) {}

    PatchFault Run(DeltaBytes& data, DeltaBytes& instructions, DeltaBytes& addresses) {
        const CodeTableEntry* table = DefaultCodeTable();
        uint8_t code = 0;
        while (instructions.Byte(&code) == ReadResult::kDone) {
            for (const CodedInstruction& instruction : {table[code].first, table[code].second}) {
                if (instruction.type == InstructionType::kNoop) continue;
                const PatchFault fault = Execute(instruction, data, instructions, addresses);
                if (fault != PatchFault::kNone) return fault;
            }
        }
        // Running out of instructions is not enough: a target left short, or unused data or
        // addresses, makes the window malformed.
        const bool whole = m_done == m_length && data.Left() == 0 && addresses.Left() == 0;
        return whole ? PatchFault::kNone : PatchFault::kBadWindow;
    }

  private:
    PatchFault Execute(const CodedInstruction& instruction, DeltaBytes& data,
                       DeltaBytes& instructions, DeltaBytes& addresses) {
        // A table size of 0 means that the real size follows in the instructions section.
        uint64_t size = instruction.size;
        if (size == 0 && instructions.Integer(&size) != ReadResult::kDone) {
            return PatchFault::kBadWindow;
        }
        // m_done never passes m_length, so the subtraction cannot wrap, whereas m_done + size
        // could. With 90 of 100 bytes done, a size of 11 is refused. This also bounds the size_t
        // casts below.
        if (size > m_length - m_done) return PatchFault::kBadWindow;
        unsigned char* into = m_target + m_done;
        const unsigned char* bytes = nullptr;
        uint8_t byte = 0;
        switch (instruction.type) {
            case InstructionType::kAdd:
                if (data.Skip(size, &bytes) != ReadResult::kDone) return PatchFault::kBadWindow;
                std::memcpy(into, bytes, size_t(size));
                break;
            case InstructionType::kRun:
                if (data.Byte(&byte) != ReadResult::kDone) return PatchFault::kBadWindow;
                std::memset(into, byte, size_t(size));
                break;
            default: {
                const PatchFault fault = Copy(size_t(size), instruction.mode, addresses);
                if (fault != PatchFault::kNone) return fault;
            }
        }
        m_done += size_t(size);
        return PatchFault::kNone;
    }

    // From the source segment, or from the window's own earlier output; the
    // latter may overlap what it writes, repeating a pattern, so it goes
    // byte by byte there.
    PatchFault Copy(size_t size, int mode, DeltaBytes& addresses) {
        const uint64_t segment = m_frame.sourceLength;
        // Addresses count through the source segment and on into the target: with a segment of
        // 1000 and 50 bytes done, here is 1050 and address 1010 means target byte 10.
        const uint64_t here = segment + m_done;
        uint64_t address = 0;
        if (!m_cache.Decode(mode, here, addresses, &address)) return PatchFault::kAddressOutside;
        if (address >= here) return PatchFault::kAddressOutside;
        unsigned char* into = m_target + m_done;
        if (address < segment) {
            // A copy that starts in the segment must also end in it; it may not run on into the
            // target.
            if (size > segment - address) return PatchFault::kAddressOutside;
            return m_source.Copy(m_frame.sourcePosition + address, into, size)
                       ? PatchFault::kNone
                       : PatchFault::kSourceUnreadable;
        }
        const unsigned char* from = m_target + size_t(address - segment);
        if (from + size <= into) {
            std::memcpy(into, from, size);
        } else {
            // Ascending order lets the loop read bytes it has just written: starting 2 bytes back
            // at "ab", a size of 6 appends "ababab".
            for (size_t i = 0; i < size; ++i) into[i] = from[i];
        }
        return PatchFault::kNone;
    }

    const WindowFrame& m_frame;
    SourceCache& m_source;
    unsigned char* m_target;
    size_t m_length;
    size_t m_done = 0;
    AddressCache m_cache;
};

struct SectionLengths {
    uint64_t data = 0;
    uint64_t instructions = 0;
    uint64_t addresses = 0;
};

PatchFault ReadLengths(DeltaBytes& delta, SectionLengths* lengths) {
    uint8_t indicator = 0;
    if (delta.Byte(&indicator) != ReadResult::kDone) return PatchFault::kBadWindow;
    // Bits above the low three have no known meaning; the low three ask for compressed sections,
    // which get a fault of their own.
    if ((indicator & ~0x07) != 0) return PatchFault::kUnknownIndicator;
    if (indicator != 0) return PatchFault::kSecondaryCompression;
    for (uint64_t* length : {&lengths->data, &lengths->instructions, &lengths->addresses}) {
        if (delta.Integer(length) != ReadResult::kDone) return PatchFault::kBadWindow;
    }
    return PatchFault::kNone;
}

uint32_t BigEndian32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

}  // namespace

PatchFault DecodeWindow(DeltaBytes delta, const WindowFrame& frame, const WindowLimits& limits,
                        SourceCache& source, ByteBlock* target, size_t* length) {
    uint64_t targetLength = 0;
    if (delta.Integer(&targetLength) != ReadResult::kDone) return PatchFault::kBadWindow;
    // Both limits are tested before Hold, so a huge declared length never leads to an allocation.
    if (targetLength > limits.maxTarget) return PatchFault::kWindowTooLarge;
    if (targetLength > limits.outputRoom) return PatchFault::kOutputTooLong;
    SectionLengths lengths;
    if (const PatchFault fault = ReadLengths(delta, &lengths); fault != PatchFault::kNone) {
        return fault;
    }
    const unsigned char* checksum = nullptr;
    if (frame.hasChecksum && delta.Skip(4, &checksum) != ReadResult::kDone) {
        return PatchFault::kBadWindow;
    }
    // Each section must be exactly what is left, so no sum can wrap.
    const uint64_t left = delta.Left();
    // With 100 bytes left, data 60 and instructions 30 require addresses to be exactly 10.
    if (lengths.data > left || lengths.instructions > left - lengths.data ||
        lengths.addresses != left - lengths.data - lengths.instructions) {
        return PatchFault::kBadWindow;
    }
    // Each section starts where the one before ends. That end is found from At() and Left(), so
    // all three must be set up before any is read.
    DeltaBytes data(delta.At(), size_t(lengths.data));
    DeltaBytes instructions(data.At() + data.Left(), size_t(lengths.instructions));
    DeltaBytes addresses(instructions.At() + instructions.Left(), size_t(lengths.addresses));
    if (!target->Hold(size_t(targetLength))) return PatchFault::kOutOfMemory;
    WindowRun run(frame, source, target->bytes.get(), size_t(targetLength));
    if (const PatchFault fault = run.Run(data, instructions, addresses);
        fault != PatchFault::kNone) {
        return fault;
    }
    // A null checksum means the frame announced none. Adler-32 starts from 1 and covers the whole
    // decoded window.
    if (checksum != nullptr &&
        adler32_z(1, target->bytes.get(), size_t(targetLength)) != BigEndian32(checksum)) {
        return PatchFault::kChecksum;
    }
    *length = size_t(targetLength);
    return PatchFault::kNone;
}
