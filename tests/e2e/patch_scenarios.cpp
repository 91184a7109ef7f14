// A release whose old copies are installed, with the real program: a changed
// data file is rebuilt from the patch the publisher's tool made, an unchanged
// file is kept, and the fault server counts what it sends.
#include <cctype>
#include <filesystem>
#include <random>
#include <string>

#include "program_fixture.h"
#include "program_under_test.h"
#include "support/child_process.h"
#include "support/fault_server.h"
#include "support/md5_hex.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kDataSize = 4 << 20;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Random bytes, as a rebuilt file's changes are.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(random());
    return content;
}

// Bytes that no compression makes cheap, so that only a patch saves them.
std::string OldData() { return RandomBytes(kDataSize, 3); }

// The old data with scattered edits and an insertion in the middle.
std::string NewData(const std::string& old) {
    std::string content = old;
    for (size_t at = 100000; at + 64 < content.size(); at += 500000) {
        content.replace(at, 64, RandomBytes(64, static_cast<unsigned>(at)));
    }
    content.insert(content.size() / 2, RandomBytes(3000, 4));
    return content;
}

std::string Entry(const std::string& name, const std::string& content) {
    return name + "," + std::to_string(content.size()) + "," + Md5HexOf(content);
}

class PatchProgramTest : public ProgramTest {};

TEST_F(PatchProgramTest, AChangedFileIsPatchedAndAnUnchangedOneKept) {
    const std::string oldData = OldData();
    const std::string newData = NewData(oldData);
    const std::string same = "a file this release leaves as it was\n";
    const fs::path oldDir = m_root / "old";
    const fs::path newDir = m_root / "new";
    fs::create_directories(oldDir);
    fs::create_directories(newDir);
    ASSERT_TRUE(WriteFile((oldDir / "data.bin").string(), oldData));
    ASSERT_TRUE(WriteFile((oldDir / "same.txt").string(), same));
    ASSERT_TRUE(WriteFile((newDir / "data.bin").string(), newData));
    ASSERT_TRUE(WriteFile((newDir / "same.txt").string(), same));
    const std::string log = (m_root / "publish.log").string();
    ASSERT_TRUE(RunChild(program::PublishCommand({"patch", program::PublishPath(newDir.string()),
                                                  program::PublishPath(oldDir.string())}),
                         log, kRunTimeoutMs))
        << ReadFile(log);
    const std::string patchPath =
        "upgrade-patches/" + Lower(Md5HexOf(newData)) + "/" + Lower(Md5HexOf(oldData));
    const std::string patch = ReadFile((newDir / patchPath).string());
    ASSERT_FALSE(patch.empty()) << ReadFile(log);

    std::unique_ptr<FaultServer> server = FaultServer::Start();
    ASSERT_TRUE(server);
    server->Script("/r/data.bin", FaultReply::Normal(newData));
    server->Script("/r/same.txt", FaultReply::Normal(same));
    server->Script("/r/" + patchPath, FaultReply::Normal(patch));
    ASSERT_TRUE(WriteFile(AppFile("data.bin"), oldData));
    ASSERT_TRUE(WriteFile(AppFile("same.txt"), same));
    WriteIni(Ini(server->Root() + "r", Entry("data.bin", newData) + "|" + Entry("same.txt", same),
                 kTitle));

    StartProgram();
    const std::string dialog = ProgramWindow(kTitleShown);
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(WaitFor([this] { return !IniExists(); }, kRunTimeoutMs));
    EXPECT_TRUE(ReadFile(AppFile("data.bin")) == newData) << "the patched file differs";
    EXPECT_EQ(ReadFile(AppFile("same.txt")), same);
    ClickExit(dialog);
    EXPECT_TRUE(EndsCleanly(kEndTimeoutMs));

    const uint64_t sent = server->TotalBodyBytesSent();
    RecordProperty("bytesSent", std::to_string(sent));
    RecordProperty("dataBytes", std::to_string(newData.size()));
    EXPECT_EQ(sent, patch.size());
    EXPECT_LE(sent, newData.size() / 50);
    EXPECT_EQ(server->RequestCount("/r/data.bin"), 0);
    EXPECT_EQ(server->RequestCount("/r/same.txt"), 0);
}

}  // namespace
