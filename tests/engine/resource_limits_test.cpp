// Attempts that fail for want of local resources: memory for the body, room
// on the disk for the file. The limits are set on the whole test process, so
// these tests run in a process of their own.
#include <sys/resource.h>

#include <fstream>
#include <memory>
#include <string>

#include "download/downloader.h"
#include "engine/engine_fixture.h"
#include "engine/recording_receiver.h"
#include "platform/posix/file_size_signal.h"
#include "support/fault_server.h"
#include "util/messages.h"

namespace {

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

class ResourceLimit {
  public:
    ResourceLimit(int resource, uint64_t bytes) : m_resource(resource) {
        getrlimit(m_resource, &m_saved);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        m_set = setrlimit(m_resource, &limited) == 0;
    }
    ~ResourceLimit() { setrlimit(m_resource, &m_saved); }
    bool IsSet() const { return m_set; }

  private:
    int m_resource;
    rlimit m_saved{};
    bool m_set = false;
};

class ResourceLimitTest : public EngineTest {};

TEST_F(ResourceLimitTest, ALengthBeyondMemoryShowsTheMemoryError) {
    std::unique_ptr<FaultServer> fault = FaultServer::Start();
    ASSERT_NE(fault, nullptr);
    fault->Script("/m0/a.bin", FaultReply::AnnounceOnly(3ull << 30));
    fault->Script("/m0/b.bin", FaultReply::Normal("bbb"));
    const std::string roots = fault->Root() + "m0";
    RecordingReceiver receiver;
    intptr_t outcome = -1;
    {
        // Room for the worker's thread and the client, not for 3 GiB.
        ResourceLimit limit(RLIMIT_AS, AddressSpaceBytes() + (512ull << 20));
        ASSERT_TRUE(limit.IsSet());
        outcome = RunToEnd(roots, "b.bin,3,|a.bin,3,", AppDir(), receiver);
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

TEST_F(ResourceLimitTest, AFailedWriteNamesTheTemporaryFile) {
    std::unique_ptr<FaultServer> fault = FaultServer::Start();
    ASSERT_NE(fault, nullptr);
    fault->Script("/m0/a.bin", FaultReply::Normal(std::string(5000, 'a')));
    const std::string roots = fault->Root() + "m0";
    RecordingReceiver receiver;
    intptr_t outcome = -1;
    {
        // As the program does first: a write beyond the limit then fails with
        // EFBIG instead of ending the process.
        IgnoreFileSizeSignal();
        ResourceLimit limit(RLIMIT_FSIZE, 1000);
        ASSERT_TRUE(limit.IsSet());
        outcome = RunToEnd(roots, "a.bin,3,", AppDir(), receiver);
    }
    EXPECT_EQ(outcome, 0);
    const TokenList tokens = Tokens(receiver.Notices());
    ASSERT_EQ(tokens.size(), 4u);
    // The path is the temporary file's, in the run's own directory.
    const std::string text = ShownWith(msg::kWriteFileFailedFmt, "|");
    const std::string head = text.substr(0, text.find('|')) + TempDir() + "upgrade-";
    const std::string tail = "/a.bin" + text.substr(text.find('|') + 1);
    EXPECT_EQ(tokens[2].rfind(head, 0), 0u) << tokens[2];
    EXPECT_TRUE(tokens[2].size() > tail.size() &&
                tokens[2].compare(tokens[2].size() - tail.size(), tail.size(), tail) == 0)
        << tokens[2];
    EXPECT_TRUE(FilesBelow(AppDir()).empty());
    EXPECT_TRUE(EntriesIn(TempDir()).empty());
}

}  // namespace
