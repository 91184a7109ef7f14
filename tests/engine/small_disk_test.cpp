// The installation directory on a disk with little room, where the store
// holds the file while it arrives: an entry goes into place by rename, never
// needing room for a second copy, and a disk too small for even one copy
// fails the run cleanly at the installation. The disks come from
// small_disks.sh, which mounts them as root.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "download/downloader.h"
#include "engine/engine_fixture.h"
#include "engine/recording_receiver.h"
#include "support/fault_server.h"
#include "support/md5_hex.h"
#include "util/messages.h"

namespace {

// Holds "roomy", a disk of 6 MiB (1.5 times the file), and "tight", of 3 MiB.
std::string g_disks;

constexpr size_t kSize = 4u << 20;

const std::string& TheFile() {
    static const std::string content = [] {
        std::mt19937 random(1);
        std::string bytes(kSize, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        return bytes;
    }();
    return content;
}

class SmallDiskTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (g_disks.empty()) GTEST_SKIP() << "needs the tmpfs disks small_disks.sh mounts as root";
        m_server = FaultServer::Start();
        ASSERT_NE(m_server, nullptr);
        m_server->Script("/m0/a.bin", FaultReply::Normal(TheFile()));
        m_server->Script("/m1/a.bin", FaultReply::Normal(TheFile()));
    }

    // Runs the list of the one file into `app`, from m0, then m1.
    intptr_t Run(const std::string& app) {
        const std::string roots = m_server->Root() + "m0|" + m_server->Root() + "m1";
        const std::string list = "a.bin," + std::to_string(kSize) + "," + Md5HexOf(TheFile());
        RecordingReceiver receiver;
        intptr_t outcome = -1;
        CDownloader job;
        UseTestPace(job.m_options, receiver);
        if (!job.Start(roots.c_str(), list.c_str(), app.c_str(), receiver.Target()) ||
            !receiver.WaitForFinish(&outcome)) {
            ADD_FAILURE() << "the run did not end";
        }
        m_tokens = Tokens(receiver.Notices());
        m_targetDir = job.m_szTargetDir;
        return outcome;
    }

    std::unique_ptr<FaultServer> m_server;
    TokenList m_tokens;
    std::string m_targetDir;  // as the job spells it
};

TEST_F(SmallDiskTest, RoomForOneAndAHalfCopiesInstallsTheFile) {
    const std::string app = g_disks + "/roomy/";
    EXPECT_EQ(Run(app), 1);
    EXPECT_TRUE(FilesBelow(app) == (std::map<std::string, std::string>{{"a.bin", TheFile()}}))
        << "the store and the installation's folder are gone, the file installed";
    EXPECT_EQ(m_server->RequestCount("/m0/a.bin"), 1);
}

// The store's write meets the full disk: the file is fetched again into the
// run directory, from the same server, and the installation's copy fails.
TEST_F(SmallDiskTest, NoRoomForOneCopyFailsAtTheInstallationAndLeavesNothing) {
    const std::string app = g_disks + "/tight/";
    EXPECT_EQ(Run(app), 0);
    EXPECT_TRUE(FilesBelow(app).empty());
    EXPECT_TRUE(EntriesIn(app).empty()) << "no folder of the store or the installation is left";
    EXPECT_EQ(m_server->RequestCount("/m0/a.bin"), 2);
    EXPECT_EQ(m_server->RequestCount("/m1/a.bin"), 0);
    const std::string staged = m_targetDir + ".upgrade-install\\new\\a.bin";
    EXPECT_TRUE(TokensMatch(Join({Attempt("a.bin"),
                                  Attempt("a.bin"),
                                  Verify(),
                                  Install(),
                                  {ShownWith(msg::kWriteFileFailedFmt, staged.c_str())},
                                  Finish(0)}),
                            m_tokens));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    constexpr char kFlag[] = "--small-disks=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0)
            g_disks = argv[i] + sizeof kFlag - 1;
    }
    return RUN_ALL_TESTS();
}
