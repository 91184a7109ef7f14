// A file kept for continuing passes through a bounded ring: whatever a client
// hands out at a time (WinInet's ring hands out up to 8 MiB), the reads land
// in a few MiB of memory, a kill at any moment loses at most 2 MiB of what
// the client handed out, and the file and its digest come out whole.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "download/body_ring.h"
#include "download/digest_check.h"
#include "download/run_reporter.h"
#include "download/transfer_buffer.h"
#include "engine/engine_fixture.h"
#include "engine/recording_receiver.h"
#include "platform/stop_signal.h"
#include "support/md5_hex.h"

namespace {

constexpr uint32_t kMiB = 1u << 20;
// What a kill may lose, as the host's reference promises.
constexpr uint64_t kKillLossBound = 2 * kMiB;

std::string Pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131) >> 7 ^ i / 4099);
    return text;
}

// Hands out the body at most `handOut` bytes a read, as much as asked up to
// that, and watches where each read lands and how much of what it handed out
// the file lacks once the read returns.
class HandingClient : public HttpRequest {
  public:
    HandingClient(const std::string& body, uint32_t handOut, std::string path)
        : m_body(body), m_handOut(handOut), m_path(std::move(path)) {}

    bool QueryStatusCode(uint32_t*) override { return false; }
    bool QueryContentLength(uint32_t*) override { return false; }
    bool QueryContentRange(std::string*) override { return false; }
    bool QueryBytesAvailable(uint32_t*) override { return false; }
    int FailureCode() const override { return 0; }

    bool Read(void* buffer, uint32_t size, uint32_t* got) override {
        *got = static_cast<uint32_t>(std::min<size_t>({size, m_handOut, m_body.size() - m_sent}));
        std::copy_n(m_body.data() + m_sent, *got, static_cast<char*>(buffer));
        m_sent += *got;
        const auto* at = static_cast<const unsigned char*>(buffer);
        m_lowest = std::min(m_lowest, at);
        m_highest = std::max(m_highest, at + *got);
        std::error_code error;
        const uint64_t onDisk = std::filesystem::file_size(m_path, error);
        if (!error) m_mostMissing = std::max<uint64_t>(m_mostMissing, m_sent - onDisk);
        return true;
    }

    // The span of memory the reads wrote into.
    uint64_t Span() const { return static_cast<uint64_t>(m_highest - m_lowest); }
    uint64_t MostMissing() const { return m_mostMissing; }

  private:
    const std::string& m_body;
    uint32_t m_handOut;
    std::string m_path;
    size_t m_sent = 0;
    const unsigned char* m_lowest = reinterpret_cast<const unsigned char*>(UINTPTR_MAX);
    const unsigned char* m_highest = nullptr;
    uint64_t m_mostMissing = 0;
};

struct Row {
    const char* name;
    size_t size;
    uint32_t handOut;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class BodyRingTest : public EngineTest, public ::testing::WithParamInterface<Row> {};

TEST_P(BodyRingTest, ReadsStayInTheRingAndTheFileFollowsWithinTwoMiB) {
    const Row& row = GetParam();
    const std::string body = Pattern(row.size);
    const std::string path = TempDir() + "entry.bin";
    std::unique_ptr<WritableFile> file = CreateWritableFile(path.c_str());
    ASSERT_NE(file, nullptr);
    HandingClient client(body, row.handOut, path);
    RunOptions options;
    StopSignal stop;
    RecordingReceiver receiver;
    RunReporter reporter(receiver.Target(), stop, 0);
    TransferBuffer buffer;
    const TransferContext context{options, stop, reporter, buffer};
    BodyDigest digest;
    const auto size = static_cast<uint32_t>(row.size);
    ReceiveThroughRing(context, client, {0, size, size}, *file, path.c_str(), &digest);
    file.reset();

    EXPECT_LE(client.Span(), kRingBytes);
    EXPECT_LE(client.MostMissing(), kKillLossBound);
    EXPECT_TRUE(ReadFile(path) == body) << "the file differs from the body";
    ASSERT_TRUE(digest.taken);
    EXPECT_TRUE(DigestMatches(digest.md5, Md5HexOf(body).c_str()));
}

INSTANTIATE_TEST_SUITE_P(Engine, BodyRingTest,
                         ::testing::Values(Row{"EightMiBAtATime", 20 * kMiB + 123, 8 * kMiB},
                                           Row{"OddPieces", 10 * kMiB + 5, 7777}),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
