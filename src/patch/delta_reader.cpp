/*
 * Runs a state machine over the inflated delta: the file header, an optional application header,
 * then window header and window delta in turn. Header bytes gather in m_pending and are parsed
 * from the start again with each new byte until the header is whole, while longer runs are skipped
 * or copied in bulk. The last byte of a window's delta gets the window decoded, written and hashed
 * within the same Take() call. A fault is returned but not remembered here; PatchDecoder keeps it
 * and feeds no more.
 */
#include "patch/delta_reader.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

constexpr unsigned char kMagic[] = {0xD6, 0xC3, 0xC4, 0x00};  // "VCD" with the high bits, version 0
constexpr uint8_t kDecompress = 0x01;
constexpr uint8_t kCodeTable = 0x02;
constexpr uint8_t kApplicationHeader = 0x04;  // xdelta3's own: a length, then that many bytes
// These bits belong to a window's indicator and reuse the values of the file header's bits above,
// so each set fits only its own parser.
constexpr uint8_t kSource = 0x01;
constexpr uint8_t kTarget = 0x02;
constexpr uint8_t kAdler32 = 0x04;  // xdelta3's own: the window's Adler-32 in its delta encoding

// A header is a few bytes and integers: this many hold the longest there is.
constexpr size_t kMaxHeaderBytes = 1 + 3 * 10;

// A short read of a header means "wait for more", a bad one is the fault.
PatchFault Settle(ReadResult result, PatchFault bad, bool* waiting) {
    *waiting = result == ReadResult::kShort;
    // kNone is returned for a short read too, so callers must look at `waiting` before they use
    // the value.
    return result == ReadResult::kBad ? bad : PatchFault::kNone;
}

}  // namespace

DeltaReader::DeltaReader(PatchSource& source, PatchSink& sink, uint64_t outputSize,
                         size_t maxWindow)
    : m_source(source), m_sink(sink), m_outputSize(outputSize), m_maxWindow(maxWindow) {}

PatchFault DeltaReader::Take(const unsigned char* data, size_t length) {
    while (length > 0) {
        size_t used = 1;
        PatchFault fault = PatchFault::kNone;
        // Both bulk states are entered with at least one byte outstanding, so `used` is never 0
        // and the loop moves on.
        if (m_state == State::kApplicationHeader) {
            used = size_t(std::min<uint64_t>(length, m_skip));
            m_skip -= used;
            if (m_skip == 0) m_state = State::kWindowHeader;
        } else if (m_state == State::kWindowDelta) {
            used = std::min(length, m_deltaLength - m_deltaHeld);
            std::memcpy(m_delta.bytes.get() + m_deltaHeld, data, used);
            m_deltaHeld += used;
            if (m_deltaHeld == m_deltaLength) fault = FinishWindow();
        } else {
            fault = TakeHeaderByte(*data);
        }
        if (fault != PatchFault::kNone) return fault;
        data += used;
        length -= used;
    }
    return PatchFault::kNone;
}

PatchFault DeltaReader::TakeHeaderByte(unsigned char byte) {
    m_pending.push_back(byte);
    const bool file = m_state == State::kHeader;
    const PatchFault fault = file ? ParseHeader() : ParseWindowHeader();
    // A parser that completes clears m_pending, so this sees only unfinished headers. An integer
    // padded with 0x80 bytes stays 0 and never overflows; without this bound it would be waited
    // on, and parsed again, forever.
    if (fault == PatchFault::kNone && m_pending.size() > kMaxHeaderBytes) {
        return file ? PatchFault::kBadHeader : PatchFault::kBadWindow;
    }
    return fault;
}

// Header1 to Header4, Hdr_Indicator, and xdelta3's application header.
PatchFault DeltaReader::ParseHeader() {
    DeltaBytes bytes(m_pending.data(), m_pending.size());
    // Compares only what has arrived, so a wrong first byte is refused at once instead of after
    // four.
    const size_t magic = std::min(sizeof kMagic, m_pending.size());
    if (std::memcmp(m_pending.data(), kMagic, magic) != 0) return PatchFault::kBadHeader;
    if (m_pending.size() <= sizeof kMagic) return PatchFault::kNone;
    const uint8_t indicator = m_pending[sizeof kMagic];
    if ((indicator & ~(kDecompress | kCodeTable | kApplicationHeader)) != 0) {
        return PatchFault::kUnknownIndicator;
    }
    if ((indicator & kDecompress) != 0) return PatchFault::kSecondaryCompression;
    if ((indicator & kCodeTable) != 0) return PatchFault::kCodeTable;
    m_skip = 0;
    if ((indicator & kApplicationHeader) != 0) {
        const unsigned char* passed = nullptr;
        // Cannot come up short: the check above made sure that the indicator has arrived.
        bytes.Skip(sizeof kMagic + 1, &passed);
        bool waiting = false;
        const PatchFault fault = Settle(bytes.Integer(&m_skip), PatchFault::kBadHeader, &waiting);
        if (fault != PatchFault::kNone || waiting) return fault;
    }
    m_pending.clear();
    // A declared length of 0 goes straight on to the windows, as kApplicationHeader must have
    // something to skip.
    m_state = m_skip > 0 ? State::kApplicationHeader : State::kWindowHeader;
    return PatchFault::kNone;
}

// Win_Indicator, the source segment, and the length of the delta encoding.
PatchFault DeltaReader::ParseWindowHeader() {
    DeltaBytes bytes(m_pending.data(), m_pending.size());
    uint8_t indicator = 0;
    bytes.Byte(&indicator);
    if ((indicator & ~(kSource | kTarget | kAdler32)) != 0) return PatchFault::kUnknownIndicator;
    if ((indicator & kTarget) != 0) return PatchFault::kTargetSource;
    WindowFrame frame;
    frame.hasSource = (indicator & kSource) != 0;
    frame.hasChecksum = (indicator & kAdler32) != 0;
    uint64_t deltaLength = 0;
    bool waiting = false;
    // The integers in the order they arrive. Without a source segment the first two are absent and
    // stay 0, which passes the bounds check below.
    for (uint64_t* value : {&frame.sourceLength, &frame.sourcePosition, &deltaLength}) {
        if (!frame.hasSource && value != &deltaLength) continue;
        const PatchFault fault = Settle(bytes.Integer(value), PatchFault::kBadWindow, &waiting);
        if (fault != PatchFault::kNone || waiting) return fault;
    }
    // Subtracting avoids the overflow that position + length could have. With a source of 100
    // bytes and position 90, a length of 20 is refused because 20 > 10.
    if (frame.sourcePosition > m_source.Size() ||
        frame.sourceLength > m_source.Size() - frame.sourcePosition) {
        return PatchFault::kSourceOutside;
    }
    // The encoding of a window is its target and a little: instructions,
    // addresses, an ADD's data at most as long as the target itself.
    if (deltaLength == 0) return PatchFault::kBadWindow;
    if (deltaLength > 2 * uint64_t(m_maxWindow)) return PatchFault::kWindowTooLarge;
    // Reserved only after the bound above, so a header cannot ask for more than twice the largest
    // window.
    if (!m_delta.Hold(size_t(deltaLength))) return PatchFault::kOutOfMemory;
    m_frame = frame;
    m_deltaLength = size_t(deltaLength);
    m_deltaHeld = 0;
    m_pending.clear();
    m_state = State::kWindowDelta;
    return PatchFault::kNone;
}

// The order matters: nothing reaches the sink before DecodeWindow accepts the window, and the
// digest and count take in only what the sink accepted.
PatchFault DeltaReader::FinishWindow() {
    size_t length = 0;
    // The second limit is what the output still lacks: with 100 bytes expected and 60 written, 40.
    const WindowLimits limits{m_maxWindow, m_outputSize - m_written};
    const PatchFault fault = DecodeWindow(DeltaBytes(m_delta.bytes.get(), m_deltaLength), m_frame,
                                          limits, m_source, &m_target, &length);
    if (fault != PatchFault::kNone) return fault;
    if (!m_sink.Write(m_target.bytes.get(), length)) return PatchFault::kSinkFailed;
    m_md5.Update(m_target.bytes.get(), length);
    m_written += length;
    m_state = State::kWindowHeader;
    return PatchFault::kNone;
}

PatchFault DeltaReader::End() {
    // Bytes in m_pending mean that another window's header had begun. A delta with no windows
    // passes here and is then judged by its output size.
    if (m_state != State::kWindowHeader || !m_pending.empty()) return PatchFault::kCutShort;
    return m_written == m_outputSize ? PatchFault::kNone : PatchFault::kOutputShort;
}
