// Files already installed: one that is the listed file is kept as it is, one
// that differs is rebuilt from a patch the root serves, and every way a patch
// can be missing, wrong or cut ends with the right files installed.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "download/downloader.h"
#include "download/lists.h"
#include "engine/engine_fixture.h"
#include "engine/recording_receiver.h"
#include "support/fault_server.h"
#include "support/md5_hex.h"
#include "util/messages.h"

namespace {

namespace fs = std::filesystem;
std::string Fixture(const char* name) {
    return ReadFile(std::string(UPGRADE_ENGINE_PATCHES) + "/" + name);
}

const std::string kOld = Fixture("old.txt");
const std::string kNew = Fixture("new.txt");
const std::string kPatch = Fixture("new.patch");
const std::string kOtherPatch = Fixture("other.patch");
const std::string kStray = "a copy nobody made a patch from\n";
const std::string kSame = "a file this release leaves as it was\n";

// Where a root keeps the patch from `installed` to the listed new.txt.
std::string PatchPath(const std::string& root, const std::string& installed) {
    return "/" + root + "/" + kPatchFolderName + "/" + LowerMd5HexOf(kNew) + "/" +
           LowerMd5HexOf(installed);
}

const std::string kList = "app.txt," + std::to_string(kNew.size()) + "," + Md5HexOf(kNew) +
                          "|same.txt," + std::to_string(kSame.size()) + "," + Md5HexOf(kSame);

std::string Corrupt(std::string patch) {
    patch[patch.size() / 2] = static_cast<char>(patch[patch.size() / 2] ^ 0x55);
    return patch;
}

struct Row {
    const char* name;
    std::string installed;              // the copy of app.txt found at the start
    std::optional<FaultReply> m0Patch;  // none: the root has no patch (404)
    std::optional<FaultReply> m1Patch;
    bool wholeFromM0;  // m0 serves app.txt whole
    bool wholeFromM1;
    bool onlyThePatchSent;  // the server sends the patch's bytes and no more
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::vector<Row> Rows() {
    return {
        {"a patch present", kOld, FaultReply::Normal(kPatch), {}, false, false, true},
        {"no patch on the root", kOld, {}, {}, true, false, false},
        {"a patch gone for good", kOld, FaultReply::Normal("gone", 410), {}, true, false, false},
        {"a corrupt patch", kOld, FaultReply::Normal(Corrupt(kPatch)), {}, true, false, false},
        {"a patch to another file", kOld, FaultReply::Normal(kOtherPatch), {}, true, false, false},
        {"a patch longer than the file",
         kOld,
         FaultReply::Normal(std::string(kNew.size() + 1, 'x')),
         {},
         true,
         false,
         false},
        {"a cut patch", kOld, FaultReply::ShortBody(kPatch, kPatch.size() / 2),
         FaultReply::Normal(kPatch), false, false, false},
        {"a server error for the patch",
         kOld,
         FaultReply::Normal("busy", 503),
         {},
         false,
         true,
         false},
        {"an installed copy with no patch for its MD5", kStray, {}, {}, true, false, false},
    };
}

class PatchTest : public EngineTest, public ::testing::WithParamInterface<Row> {};

TEST_P(PatchTest, EndsWithTheRightFilesFetchingNoMoreThanNeeded) {
    const Row& row = GetParam();
    std::unique_ptr<FaultServer> server = FaultServer::Start();
    ASSERT_NE(server, nullptr);
    // Both roots hold the patch from old.txt; the row's answers stand in for it.
    for (const char* root : {"m0", "m1"}) {
        const std::optional<FaultReply>& patch =
            std::string(root) == "m0" ? row.m0Patch : row.m1Patch;
        server->Script(PatchPath(root, kOld), patch ? *patch : FaultReply::Normal("none", 404));
        server->Script(std::string("/") + root + "/app.txt", FaultReply::Normal(kNew));
        server->Script(std::string("/") + root + "/same.txt", FaultReply::Normal(kSame));
    }
    ASSERT_TRUE(WriteFile(AppDir() + "app.txt", row.installed));
    ASSERT_TRUE(WriteFile(AppDir() + "same.txt", kSame));
    const std::string roots = server->Root() + "m0|" + server->Root() + "m1";

    RecordingReceiver receiver;
    EXPECT_EQ(RunToEnd(roots, kList, AppDir(), receiver), 1);
    EXPECT_EQ(FilesBelow(AppDir()),
              (std::map<std::string, std::string>{{"app.txt", kNew}, {"same.txt", kSame}}));
    EXPECT_EQ(server->RequestCount(PatchPath("m0", row.installed)), 1);
    EXPECT_EQ(server->RequestCount("/m0/app.txt"), row.wholeFromM0 ? 1 : 0);
    EXPECT_EQ(server->RequestCount("/m1/app.txt"), row.wholeFromM1 ? 1 : 0);
    EXPECT_EQ(server->RequestCount("/m0/same.txt") + server->RequestCount("/m1/same.txt"), 0);
    if (row.onlyThePatchSent) {
        EXPECT_EQ(server->TotalBodyBytesSent(), kPatch.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, PatchTest, ::testing::ValuesIn(Rows()), RowName());

// The installed copy is the listed file: the server sends nothing, the file
// keeps its identity and time, and the run shows only that it verifies it.
TEST_F(EngineTest, AnUnchangedFileIsKeptAsItIs) {
    std::unique_ptr<FaultServer> server = FaultServer::Start();
    ASSERT_NE(server, nullptr);
    server->Script("/m0/app.txt", FaultReply::Normal(kNew));
    const std::string list = "app.txt," + std::to_string(kNew.size()) + "," + Md5HexOf(kNew);
    const std::string installed = AppDir() + "app.txt";
    const std::string twin = TempDir() + "twin.txt";
    ASSERT_TRUE(WriteFile(installed, kNew));
    const auto past = fs::last_write_time(fs::u8path(installed)) - std::chrono::hours(48);
    fs::last_write_time(fs::u8path(installed), past);
    // A second name for the file tells whether the installed one is still it.
    fs::create_hard_link(fs::u8path(installed), fs::u8path(twin));

    RecordingReceiver receiver;
    EXPECT_EQ(RunToEnd(server->Root() + "m0", list, AppDir(), receiver), 1);
    EXPECT_EQ(server->TotalBodyBytesSent(), 0u);
    EXPECT_EQ(server->RequestCount("/m0/app.txt"), 0);
    EXPECT_TRUE(fs::equivalent(fs::u8path(installed), fs::u8path(twin)));
    EXPECT_EQ(fs::last_write_time(fs::u8path(installed)), past);
    EXPECT_EQ(ReadFile(installed), kNew);
    EXPECT_TRUE(TokensMatch(Join({Verify(), Install(), Finish(1)}), Tokens(receiver.Notices())));
}

// A kept copy that changes while the other files arrive is not left as the
// listed file: the installation checks it again, fails before anything
// moves, and names it.
TEST_F(EngineTest, AKeptFileChangedBeforeTheInstallationFailsIt) {
    std::unique_ptr<FaultServer> held = FaultServer::Start();
    std::unique_ptr<FaultServer> other = FaultServer::Start();
    ASSERT_NE(held, nullptr);
    ASSERT_NE(other, nullptr);
    const std::string b(4096, 'b');
    held->Script("/m0/b.txt", FaultReply::RangedHeld(b, b.size() / 2));
    other->Script("/m1/b.txt", FaultReply::Normal(b));
    const std::string list = "app.txt," + std::to_string(kNew.size()) + "," + Md5HexOf(kNew) +
                             "|b.txt," + std::to_string(b.size()) + "," + Md5HexOf(b);
    const std::string installed = AppDir() + "app.txt";
    ASSERT_TRUE(WriteFile(installed, kNew));
    const std::string roots = held->Root() + "m0|" + other->Root() + "m1";

    RecordingReceiver receiver;
    intptr_t outcome = -1;
    {
        CDownloader job;
        UseTestPace(job.m_options, receiver);
        ASSERT_TRUE(job.Start(roots.c_str(), list.c_str(), AppDir().c_str(), receiver.Target()));
        // app.txt was found kept before b.txt was asked for.
        ASSERT_TRUE(held->WaitForBodyBytesSent("/m0/b.txt", b.size() / 2, 60000));
        ASSERT_TRUE(WriteFile(installed, kOld));
        held.reset();
        ASSERT_TRUE(receiver.WaitForFinish(&outcome));
    }
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(other->RequestCount("/m1/b.txt"), 1);
    EXPECT_TRUE(ReadFile(installed) == kOld) << "the changed copy stays as it is";
    EXPECT_FALSE(fs::exists(fs::u8path(AppDir() + "b.txt"))) << "nothing is installed";
    // b.txt waits in the store for the next run, as after any failed installation.
    EXPECT_TRUE(fs::exists(fs::u8path(AppDir() + ".upgrade-resume")));
    const TokenList tokens = Tokens(receiver.Notices());
    ASSERT_GE(tokens.size(), 2u);
    // The failure names the kept file, as the installation directory spells it.
    const std::string& failure = tokens[tokens.size() - 2];
    EXPECT_TRUE(TokensMatch({ShownPrefix(msg::kWriteFileFailedFmt)}, {failure}));
    EXPECT_NE(failure.find("app.txt"), std::string::npos) << failure;
}

}  // namespace
