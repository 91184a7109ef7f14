// Broken downloads of a large file that continue, with the real program: on
// the next mirror of the same run, and in the next run after a kill or after
// Exit and Yes. The fault server counts what it sends, so that a file is
// shown to continue rather than to start again.
#include <signal.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "program_fixture.h"
#include "program_under_test.h"
#include "support/child_process.h"
#include "support/fault_server.h"
#include "support/md5_hex.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1u << 20;
constexpr size_t kSize = 16 * kMiB;

// Bytes that no compression or pattern makes cheap.
std::string RandomFile(unsigned seed) {
    std::mt19937 random(seed);
    std::string content(kSize, '\0');
    for (char& c : content) c = static_cast<char>(random());
    return content;
}

const std::string& TheFile() {
    static const std::string content = RandomFile(1);
    return content;
}

// Another file of the same size, which a wrong mirror serves under the name.
const std::string& OtherFile() {
    static const std::string content = RandomFile(2);
    return content;
}

std::string RangeFrom(uint64_t offset) { return "Range: bytes=" + std::to_string(offset) + "-"; }

class ResumeProgramTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        m_server = FaultServer::Start();
        ASSERT_TRUE(m_server);
    }

    void WriteResumeIni(const std::string& roots) const {
        WriteIni(
            Ini(roots, "big.bin," + std::to_string(kSize) + "," + Md5HexOf(TheFile()), kTitle));
    }

    fs::path Store() const { return m_appDir / ".upgrade-resume"; }

    // The listed file's entry: its MD5 in lower case and its size.
    fs::path StoreEntry() const {
        return Store() / (LowerMd5HexOf(TheFile()) + "-" + std::to_string(kSize));
    }

    uint64_t Stored() const {
        std::error_code error;
        const uint64_t size = fs::file_size(StoreEntry(), error);
        return error ? 0 : size;
    }

    // Starts a run against a server that holds after `held` bytes, and waits
    // until the store holds what it will hold meanwhile. The program writes
    // slices of at least 1 MiB as they fill, and its reads need not end on a
    // slice's boundary, so the last part of a slice may wait in memory: past
    // `held` less a slice, no further slice can fill.
    void RunUntilHeld(uint64_t held) {
        StartProgram();
        ASSERT_FALSE(ProgramWindow(kTitleShown).empty());
        ASSERT_TRUE(WaitFor([&] { return Stored() > held - kMiB; }, kRunTimeoutMs)) << Stored();
        EXPECT_LE(Stored(), held);
    }

    // Ends the program as a crash or the task manager would, with no chance to tidy.
    void KillProgram() {
        ASSERT_EQ(kill(-m_pid, SIGKILL), 0);
        ASSERT_TRUE(WaitChild(m_pid, kEndTimeoutMs, nullptr));
        m_pid = -1;
    }

    // Starts a run that is to install the file, and Exit after it; the body
    // bytes the server sent meanwhile. The store goes with the success, but
    // for a planted link that the program cannot remove when `linkMayStay`.
    uint64_t RunToSuccess(bool linkMayStay = false) {
        const uint64_t before = m_server->TotalBodyBytesSent();
        StartProgram();
        const std::string dialog = ProgramWindow(kTitleShown);
        EXPECT_FALSE(dialog.empty());
        EXPECT_TRUE(WaitFor([this] { return !IniExists(); }, kRunTimeoutMs));
        EXPECT_TRUE(ReadFile(AppFile("big.bin")) == TheFile()) << "the installed file differs";
        ClickExit(dialog);
        EXPECT_TRUE(EndsCleanly(kEndTimeoutMs));
        if (linkMayStay && fs::exists(Store())) {
            EXPECT_EQ(EntriesIn(Store().string()),
                      std::vector<std::string>{StoreEntry().filename().string()});
            EXPECT_TRUE(fs::is_symlink(StoreEntry()));
            fs::remove_all(Store());
        } else {
            EXPECT_FALSE(fs::exists(Store()));
        }
        return m_server->TotalBodyBytesSent() - before;
    }

    std::unique_ptr<FaultServer> m_server;
};

// The program starts on either mirror, so both cut a whole file's answer
// after 10 MiB and serve a range in full: the first asked cuts, the other is
// asked for the rest.
TEST_F(ResumeProgramTest, TheNextMirrorIsAskedForTheRestOfACutFile) {
    const std::string paths[] = {"/a/big.bin", "/b/big.bin"};
    for (const std::string& path : paths) {
        m_server->Script(path, FaultReply::RangedCut(TheFile(), 10 * kMiB));
    }
    WriteResumeIni(m_server->Root() + "a|" + m_server->Root() + "b");
    const uint64_t sent = RunToSuccess();
    RecordProperty("bytesSent", std::to_string(sent));
    EXPECT_LE(sent, 17 * kMiB);
    int askedForTheRest = 0;
    for (const std::string& path : paths) {
        EXPECT_EQ(m_server->RequestCount(path), 1) << path;
        askedForTheRest +=
            m_server->LastRequestHead(path).find(RangeFrom(10 * kMiB)) != std::string::npos;
    }
    EXPECT_EQ(askedForTheRest, 1);
}

// A run that ends with the bytes held: killed, or stopped by Exit and Yes.
// update.ini stays, and starting the program again is all it takes.
TEST_F(ResumeProgramTest, TheNextRunContinuesAfterAKillOrAStop) {
    for (const bool kill : {true, false}) {
        SCOPED_TRACE(kill ? "killed" : "Exit and Yes");
        const std::string mirror = kill ? "k" : "s";
        const std::string path = "/" + mirror + "/big.bin";
        m_server->ScriptSequence(
            path, {FaultReply::RangedHeld(TheFile(), 12 * kMiB), FaultReply::Ranged(TheFile())});
        WriteResumeIni(m_server->Root() + mirror);
        RunUntilHeld(12 * kMiB);
        const uint64_t held = Stored();
        if (kill) {
            KillProgram();
            EXPECT_EQ(Stored(), held);
        } else {
            ClickExit(ProgramWindow(kTitleShown));
            const std::string question = ProgramWindow(kNoticeCaption);
            ASSERT_FALSE(question.empty());
            ASSERT_TRUE(PressKeys(question, {"alt+y"}));
            EXPECT_EQ(ExitCode(kEndTimeoutMs), 4);
            // What arrived after the last slice is written too.
            EXPECT_GE(Stored(), held);
            EXPECT_LE(Stored(), 12 * kMiB);
        }
        EXPECT_TRUE(IniExists());

        const uint64_t stored = Stored();
        const uint64_t sent = RunToSuccess();
        RecordProperty(kill ? "bytesSentAfterKill" : "bytesSentAfterStop", std::to_string(sent));
        EXPECT_LE(sent, 6 * kMiB);
        EXPECT_EQ(sent, kSize - stored);
        EXPECT_EQ(m_server->RequestCount(path), 2);
        const std::string head = m_server->LastRequestHead(path);
        EXPECT_NE(head.find(RangeFrom(stored)), std::string::npos) << head;
        fs::remove(AppFile("big.bin"));
    }
}

// The bytes a wrong mirror sent make no file with the rest from a right one:
// the right one is asked for the whole file, and that is installed.
TEST_F(ResumeProgramTest, BytesOfAnotherFileAreFetchedAgainWhole) {
    m_server->ScriptSequence("/a/big.bin", {FaultReply::RangedHeld(OtherFile(), 8 * kMiB),
                                            FaultReply::Ranged(TheFile())});
    WriteResumeIni(m_server->Root() + "a");
    RunUntilHeld(8 * kMiB);
    KillProgram();

    const uint64_t stored = Stored();
    const uint64_t sent = RunToSuccess();
    RecordProperty("bytesSent", std::to_string(sent));
    // The rest, then the whole file.
    EXPECT_EQ(sent, kSize - stored + kSize);
    EXPECT_EQ(m_server->RequestCount("/a/big.bin"), 3);
    const std::string head = m_server->LastRequestHead("/a/big.bin");
    EXPECT_EQ(head.find("Range:"), std::string::npos) << head;
}

// The store is outside input: a link planted under the entry's name is never
// followed, neither read as stored bytes nor written through. Wine shows
// upgrade.exe a link to a folder as a reparse point, as Windows shows a
// junction, but cannot remove it; a link to a file it shows as the file.
TEST_F(ResumeProgramTest, ALinkPlantedInTheStoreIsNotFollowed) {
    const fs::path outside = m_root / "outside";
    const std::string planted = OtherFile().substr(0, 4 * kMiB);
    ASSERT_TRUE(fs::create_directory(outside));
    ASSERT_TRUE(WriteFile((outside / "x.bin").string(), planted));
    m_server->Script("/a/big.bin", FaultReply::Ranged(TheFile()));
    const fs::path targets[] = {outside / "x.bin", outside};
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target);
        if (target != outside && !program::SeesLinksAsLinks()) continue;
        ASSERT_TRUE(fs::create_directory(Store()));
        fs::create_symlink(target, StoreEntry());
        WriteResumeIni(m_server->Root() + "a");
        const uint64_t sent = RunToSuccess(!program::SeesLinksAsLinks());
        RecordProperty("bytesSentPast" + target.filename().string(), std::to_string(sent));
        EXPECT_EQ(sent, kSize);
        const std::string head = m_server->LastRequestHead("/a/big.bin");
        EXPECT_EQ(head.find("Range:"), std::string::npos) << head;
        EXPECT_EQ(EntriesIn(outside.string()), std::vector<std::string>{"x.bin"});
        EXPECT_TRUE(ReadFile((outside / "x.bin").string()) == planted)
            << "the file outside changed";
        fs::remove(AppFile("big.bin"));
    }
}

}  // namespace
