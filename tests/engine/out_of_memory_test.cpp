// A length the process cannot hold fails the attempt as memory exhaustion.
// The address space is limited for the test, so it runs in its own process.
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "download/downloader.h"
#include "engine/engine_fixture.h"
#include "engine/recording_receiver.h"
#include "support/fault_server.h"
#include "util/messages.h"

namespace {

using namespace std::chrono_literals;

// The process's current address space in bytes, from /proc.
uint64_t AddressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        uint64_t kib = 0;
        if (key == "VmSize:" && status >> kib) return kib * 1024;
    }
    return 0;
}

class AddressSpaceLimit {
  public:
    explicit AddressSpaceLimit(uint64_t bytes) {
        getrlimit(RLIMIT_AS, &m_saved);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_AS, &limited) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }
    bool IsSet() const { return m_set; }

  private:
    rlimit m_saved{};
    bool m_set = false;
};

class OutOfMemoryTest : public EngineTest {};

TEST_F(OutOfMemoryTest, ALengthBeyondMemoryShowsTheMemoryError) {
    std::unique_ptr<FaultServer> fault = FaultServer::Start();
    ASSERT_NE(fault, nullptr);
    fault->Script("/m0/a.bin", FaultReply::AnnounceOnly(3ull << 30));
    fault->Script("/m0/b.bin", FaultReply::Normal("bbb"));
    const std::string roots = fault->Root() + "m0";
    RecordingReceiver receiver;
    intptr_t outcome = -1;
    {
        // Room for the worker's thread and the client, not for 3 GiB.
        AddressSpaceLimit limit(AddressSpaceBytes() + (512ull << 20));
        ASSERT_TRUE(limit.IsSet());
        CDownloader job;
        job.m_options.pauseMs = 5;
        job.m_options.startServer = 0;
        ASSERT_TRUE(
            job.Start(roots.c_str(), "b.bin,3,|a.bin,3,", AppDir().c_str(), receiver.Target()));
        ASSERT_TRUE(receiver.WaitForFinish(&outcome, 30s));
    }
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(TokensMatch(Join({Attempt("b.bin"),
                                  Attempt("a.bin"),
                                  {ShownWith(msg::kDownloadFailedFmt, "Out of memory.")},
                                  Finish(0)}),
                            Tokens(receiver.Notices())));
    EXPECT_TRUE(FilesBelow(AppDir()).empty());
    EXPECT_TRUE(EntriesIn(TempDir()).empty());
}

}  // namespace
