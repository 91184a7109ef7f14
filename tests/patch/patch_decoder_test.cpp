// The patch decoder on patches xdelta3 made (tests/patch/fixtures) and on
// hand-made hostile ones: each is applied whole or refused with its fault.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "patch/delta_text.h"
#include "patch/memory_source.h"
#include "patch/patch_decoder.h"
#include "util/md5.h"

namespace {

const std::string kFixtures = UPGRADE_PATCH_FIXTURES;

std::string ReadFixture(const std::string& name) {
    std::ifstream in(kFixtures + "/" + name, std::ios::binary);
    // A missing fixture is recorded as a failure but does not end the test, which goes on with an
    // empty string.
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class StringSink : public PatchSink {
  public:
    // Keeps the bytes even when it reports failure, so a test can still see what the decoder tried
    // to write.
    bool Write(const unsigned char* data, size_t length) override {
        bytes.append(reinterpret_cast<const char*>(data), length);
        return writable;
    }
    std::string bytes;
    bool writable = true;
};

// Differs from MemorySource in Read alone, so whatever else the decoder asks of the source is
// answered as for a readable file.
class UnreadableSource : public MemorySource {
  public:
    using MemorySource::MemorySource;
    bool Read(uint64_t, unsigned char*, size_t) override { return false; }
};

struct Outcome {
    bool applied;
    PatchFault fault;
    std::string output;
    std::string md5;
};

// Feeds `patch` in pieces of `piece` bytes, as a transfer hands it over.
Outcome Apply(PatchSource& source, const std::string& patch, uint64_t listedSize,
              size_t piece = 4096, StringSink sink = StringSink()) {
    PatchDecoder decoder(source, sink, listedSize);
    bool fed = true;
    // Feeding stops at the first refusal. An empty patch is never fed at all, so Finish alone has
    // to refuse it.
    for (size_t at = 0; fed && at < patch.size(); at += piece) {
        const std::string part = patch.substr(at, piece);
        fed = decoder.Feed(reinterpret_cast<const unsigned char*>(part.data()), part.size());
    }
    unsigned char digest[16] = {};
    // Finish is skipped after a refused Feed, so the fault reported is the one that Feed met.
    const bool applied = fed && decoder.Finish(digest);
    char hex[33];
    BytesToHex(hex, digest, 16);
    // The digest counts only for an applied patch; otherwise the text is empty. The 33 characters
    // of hex are two for each of the 16 bytes and the terminator.
    return {applied, decoder.Fault(), sink.bytes, applied ? hex : ""};
}

Outcome Apply(const std::string& old, const std::string& patch, uint64_t listedSize,
              size_t piece = 4096) {
    MemorySource source(old);
    return Apply(source, patch, listedSize, piece);
}

std::string Md5Of(const std::string& bytes) {
    Md5Stream md5;
    md5.Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    unsigned char digest[16];
    md5.Final(digest);
    char hex[33];
    BytesToHex(hex, digest, 16);
    return hex;
}

// Numbered lines, and the same with every thousandth line replaced by "x":
// what make-fixtures.sh makes with seq and sed for several-windows.
std::string Lines(bool edited) {
    std::ostringstream text;
    // Twelve of the 12000 lines change. The plain text is 60894 bytes long and the edited one
    // 60855: nine lines shrink by three bytes and three by four.
    for (int i = 1; i <= 12000; ++i) {
        if (edited && i % 1000 == 0) {
            text << "x\n";
        } else {
            text << i << "\n";
        }
    }
    return text.str();
}

struct Made {
    const char* name;
    std::string old;
    std::string expected;
};

// The first two cases have both texts stored as fixtures, while the third has its texts generated
// here and reads just the patch from disk.
std::vector<Made> MadeByXdelta3() {
    std::vector<Made> made;
    for (const char* name : {"every-instruction", "empty-source"}) {
        made.push_back({name, ReadFixture(std::string(name) + ".old"),
                        ReadFixture(std::string(name) + ".new")});
    }
    made.push_back({"several-windows", Lines(false), Lines(true)});
    return made;
}

TEST(PatchDecoderTest, AppliesWhatXdelta3MadeInAnyPieces) {
    for (const Made& made : MadeByXdelta3()) {
        const std::string patch = ReadFixture(std::string(made.name) + ".patch");
        // One byte at a time splits the patch at every possible place, 7 puts the splits at odd
        // offsets, and the full size hands it over in one call.
        for (size_t piece : {size_t(1), size_t(7), patch.size()}) {
            const Outcome outcome = Apply(made.old, patch, made.expected.size(), piece);
            EXPECT_TRUE(outcome.applied)
                << made.name << " in pieces of " << piece << ": " << PatchFaultText(outcome.fault);
            EXPECT_EQ(outcome.output, made.expected) << made.name;
            EXPECT_EQ(outcome.md5, Md5Of(made.expected)) << made.name;
        }
    }
}

TEST(PatchDecoderTest, EveryCutOfAPatchIsRefusedAsCutShort) {
    const std::string patch = ReadFixture("every-instruction.patch");
    const std::string old = ReadFixture("every-instruction.old");
    // Runs from the empty patch to the one that lacks its last byte; the whole patch is left out
    // because it is valid.
    for (size_t length = 0; length < patch.size(); ++length) {
        const Outcome outcome = Apply(old, patch.substr(0, length), 177);
        EXPECT_EQ(outcome.fault, PatchFault::kCutShort) << "cut after " << length << " bytes";
        EXPECT_FALSE(outcome.applied);
    }
}

// Code bytes of the default code table: the size follows the code.
constexpr char kRun = 0;
// In the default table these codes carry size 0, which means that the real size follows as an
// integer. Each COPY mode takes 16 codes, so the second mode starts at 19 + 16 = 35.
constexpr char kAdd = 1;
constexpr char kCopySelf = 19;
constexpr char kCopyHere = 35;

const std::string kOld = "0123456789";

// "0123" from the old file, "ab" added, and a run of 100 'z': a well-formed
// window to break, longer than its patch.
constexpr uint64_t kGoodSize = 106;

// The three instructions write 4 + 2 + 100 = 106 bytes, the target length. Tests break one field
// at a time and leave the rest consistent, so that the fault found is the one intended.
VcdWindow Good() {
    VcdWindow window;
    window.indicator = 1 | 4;
    window.sourceLength = kOld.size();
    window.targetLength = kGoodSize;
    window.data = "abz";
    // Two bytes serve the ADD and the third is the byte that the RUN repeats, so the section is
    // used up exactly.
    window.instructions = std::string{kCopySelf, 4, kAdd, 2, kRun, 100};
    // Address 0 in the first mode is the start of the source segment, where "0123" stands.
    window.addresses = std::string(1, '\0');
    window.adler32 = Adler32Of("0123ab" + std::string(100, 'z'));
    return window;
}

std::string One(const VcdWindow& window, uint8_t header = 0) {
    return Gzip(VcdHeader(header) + VcdWindowBytes(window));
}

template <typename Change>
std::string Changed(Change change) {
    // The Adler-32 is not recomputed after the change, so a broken structure must be reported as
    // such and not as a checksum fault.
    VcdWindow window = Good();
    change(window);
    return One(window);
}

struct Hostile {
    const char* name;
    std::string patch;
    uint64_t listedSize;
    PatchFault fault;
};

std::vector<Hostile> HostilePatches() {
    const std::string raw = VcdHeader() + VcdWindowBytes(Good());
    const std::string good = Gzip(raw);
    std::string badCrc = good;
    // A gzip stream ends with four bytes of CRC-32 and four of length, so the eighth byte from the
    // end belongs to the CRC. The compressed data stays intact.
    badCrc[badCrc.size() - 8] ^= 1;
    std::string notVcd = raw;
    notVcd[2] = char(0xC5);
    // 64 KiB written again and again: a few hundred bytes of gzip.
    VcdWindow run;
    // The indicator stays 0: these windows have neither a source segment nor a checksum.
    run.targetLength = 65536;
    run.data = "z";
    run.instructions = std::string(1, kRun) + VcdInteger(65536);
    std::string bomb = VcdHeader();
    // The windows would unpack to 65,536,000 bytes. The case lists 1 << 20, which 16 of them fill,
    // so the 17th is the first that does not fit.
    for (int i = 0; i < 1000; ++i) bomb += VcdWindowBytes(run);
    const uint64_t size = kGoodSize;
    // The first row is a control: it shows that the unbroken window applies, so the refusals below
    // come from the changes. Where a row alters the target length, its listed size is chosen so
    // that the size limit does not answer first.
    return {
        {"the hand-made window itself", good, size, PatchFault::kNone},
        {"no gzip around the delta", raw, size, PatchFault::kNotGzip},
        {"a gzip stream whose CRC-32 differs", badCrc, size, PatchFault::kNotGzip},
        {"bytes after the gzip stream", good + good, 1000, PatchFault::kTrailingBytes},
        {"a delta cut inside its window", Gzip(raw.substr(0, 14)), size, PatchFault::kCutShort},
        {"not VCD", Gzip(notVcd), size, PatchFault::kBadHeader},
        {"version 1", Gzip(std::string("\xD6\xC3\xC4\x01\x00", 5)), size, PatchFault::kBadHeader},
        {"a secondary compressor", One(Good(), 0x01), size, PatchFault::kSecondaryCompression},
        {"a window's sections compressed", Changed([](VcdWindow& w) { w.deltaIndicator = 0x01; }),
         size, PatchFault::kSecondaryCompression},
        {"a code table of its own", One(Good(), 0x02), size, PatchFault::kCodeTable},
        {"an unknown header bit", One(Good(), 0x08), size, PatchFault::kUnknownIndicator},
        {"an unknown window bit", Changed([](VcdWindow& w) { w.indicator |= 0x08; }), size,
         PatchFault::kUnknownIndicator},
        {"a window copying from earlier output", Changed([](VcdWindow& w) { w.indicator = 2 | 4; }),
         size, PatchFault::kTargetSource},
        {"instructions that write less than the window",
         Changed([](VcdWindow& w) { w.targetLength = size + 1; }), size + 1,
         PatchFault::kBadWindow},
        {"an ADD past the data section", Changed([](VcdWindow& w) { w.data = "a"; }), size,
         PatchFault::kBadWindow},
        {"data left over", Changed([](VcdWindow& w) { w.data = "abzq"; }), size,
         PatchFault::kBadWindow},
        {"a source segment past the old file's end",
         Changed([](VcdWindow& w) { w.sourcePosition = 1; }), size, PatchFault::kSourceOutside},
        {"a COPY past its source segment", Changed([](VcdWindow& w) { w.sourceLength = 3; }), size,
         PatchFault::kAddressOutside},
        {"a COPY from the window where nothing is written yet",
         Changed([](VcdWindow& w) { w.addresses = VcdInteger(kOld.size()); }), size,
         PatchFault::kAddressOutside},
        {"a COPY from before the start of everything", Changed([](VcdWindow& w) {
             // With the ADD first, two bytes are written when the COPY comes, so the current
             // position is 10 + 2 = 12. This mode counts back from there, and a distance of 13
             // leads to -1.
             w.instructions = std::string{kAdd, 2, kCopyHere, 4, kRun, 100};
             w.addresses = VcdInteger(kOld.size() + 3);
         }),
         size, PatchFault::kAddressOutside},
        {"a window over the bound",
         Changed([](VcdWindow& w) { w.targetLength = kMaxPatchWindow + 1; }), 1 << 30,
         PatchFault::kWindowTooLarge},
        {"a window past the listed size", good, size - 1, PatchFault::kOutputTooLong},
        {"a gzip bomb of windows past the listed size", Gzip(bomb), 1 << 20,
         PatchFault::kOutputTooLong},
        {"a gzip bomb that writes nothing",
         Gzip(VcdHeader(0x04) + VcdInteger(1ull << 30) + std::string(1 << 20, '\0')), 4096,
         PatchFault::kDeltaTooLong},
        {"output shorter than the listed size", good, size + 1, PatchFault::kOutputShort},
        {"a patch longer than the listed size", good, 20, PatchFault::kPatchTooLong},
        {"a wrong Adler-32", Changed([](VcdWindow& w) { w.adler32 ^= 0x00010000; }), size,
         PatchFault::kChecksum},
    };
}

TEST(PatchDecoderTest, RefusesHostilePatchesNamingTheFault) {
    for (const Hostile& hostile : HostilePatches()) {
        const Outcome outcome = Apply(kOld, hostile.patch, hostile.listedSize);
        EXPECT_EQ(outcome.fault, hostile.fault)
            << hostile.name << ": " << PatchFaultText(outcome.fault);
        // Ties the two results together: a patch counts as applied exactly when no fault is
        // expected.
        EXPECT_EQ(outcome.applied, hostile.fault == PatchFault::kNone) << hostile.name;
    }
}

TEST(PatchDecoderTest, RefusesWhenTheOldFileOrTheOutputFails) {
    const std::string patch = One(Good());
    // The patch itself is valid, so the failing read is the one thing left to refuse.
    UnreadableSource unreadable(kOld);
    EXPECT_EQ(Apply(unreadable, patch, kGoodSize).fault, PatchFault::kSourceUnreadable);
    MemorySource source(kOld);
    StringSink full;
    // Apply takes the sink by value, so the flag has to be set before the call.
    full.writable = false;
    EXPECT_EQ(Apply(source, patch, kGoodSize, 4096, full).fault, PatchFault::kSinkFailed);
}

}  // namespace
