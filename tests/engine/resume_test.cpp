// Broken downloads that continue: what a server answers to a request for the
// rest of a file, and the store that keeps the bytes from one run to the next.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "download/downloader.h"
#include "download/run_reporter.h"
#include "engine/engine_fixture.h"
#include "engine/recording_receiver.h"
#include "support/fault_server.h"
#include "support/md5_hex.h"
#include "util/messages.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::string Pattern(size_t size, int seed) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 251 + seed) % 26);
    return text;
}

constexpr size_t kSize = 300000;
constexpr size_t kCut = 100000;
const std::string kFile = Pattern(kSize, 0);
const std::string kOtherFile = Pattern(kSize, 1);  // another file of the same size
const std::string kList = "a.bin,300000," + Md5HexOf(kFile);

// The name of `content`'s file in the store: its MD5 in lower case, and its size.
std::string EntryOf(const std::string& content) {
    return LowerMd5HexOf(content) + "-" + std::to_string(content.size());
}

const std::string kStoreEntry = ".upgrade-resume/" + EntryOf(kFile);

std::string RangeOf(size_t first, size_t last, size_t total) {
    return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
           std::to_string(total);
}

// A 206 with `body` and the Content-Range `range`, as the server chose them.
FaultReply Partial(std::string body, const std::string& range) {
    FaultReply reply = FaultReply::Normal(std::move(body), 206);
    reply.headers.push_back("Content-Range: " + range);
    return reply;
}

const std::string kRangeAtCut = "Range: bytes=" + std::to_string(kCut) + "-";

struct Row {
    const char* name;
    // Mirror m0 always announces the whole file and breaks off after kCut bytes.
    FaultReply cutFirst;
    std::vector<FaultReply> m1;  // then mirror m1's answers, in turn
    int m1Requests;              // 2: m1 is asked once more, for the whole file
    bool m2Asked;                // whether mirror m2, serving the file whole, is asked
    bool m2AskedForTheRest;      // whether m2 then asks for the rest
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const FaultReply kCutFile = FaultReply::ShortBody(kFile, kCut);

using Lie = FaultReply::RangeLie;

// An answer that cannot continue the stored bytes drops them, and the same
// server is asked once more for the whole file: a Ranged mirror serves it.
std::vector<Row> Rows() {
    return {
        {"a right 206 continues the file", kCutFile, {FaultReply::Ranged(kFile)}, 1, false, false},
        {"a 200 is taken whole", kCutFile, {FaultReply::Normal(kFile)}, 1, false, false},
        {"an error of the server's own keeps the bytes for the next",
         kCutFile,
         {FaultReply::Normal("busy", 503)},
         1,
         true,
         true},
        {"a 206 that starts elsewhere is followed by a whole fetch",
         kCutFile,
         {FaultReply::Ranged(kFile, Lie::kOtherStart)},
         2,
         false,
         false},
        {"a 206 of another total is followed by a whole fetch",
         kCutFile,
         {FaultReply::Ranged(kFile, Lie::kOtherTotal)},
         2,
         false,
         false},
        {"a 206 that ends early, also to a whole fetch, drops the bytes",
         kCutFile,
         {Partial(kFile.substr(kCut, 1000), RangeOf(kCut, kCut + 999, kSize))},
         2,
         true,
         false},
        {"a 206 longer than its range is followed by a whole fetch",
         kCutFile,
         {FaultReply::Ranged(kFile, Lie::kLongerBody)},
         2,
         false,
         false},
        {"a 206 running on past its range without a length drops the bytes",
         kCutFile,
         {FaultReply::Ranged(kFile, Lie::kLongerUnframedBody)},
         1,
         true,
         false},
        {"a 206 without a range, also to a whole fetch, drops the bytes",
         kCutFile,
         {FaultReply::Normal(kFile.substr(kCut), 206)},
         2,
         true,
         false},
        {"a 416 is followed by a whole fetch",
         kCutFile,
         {FaultReply::Ranged(kFile, Lie::kRefuse)},
         2,
         false,
         false},
        {"another file of the same size is refused whole as well",
         kCutFile,
         {FaultReply::Ranged(kOtherFile)},
         2,
         true,
         false},
        {"bytes of another file are fetched again whole from the same server",
         FaultReply::ShortBody(kOtherFile, kCut),
         {FaultReply::Ranged(kFile)},
         2,
         false,
         false},
    };
}

class ResumeAnswerTest : public EngineTest, public ::testing::WithParamInterface<Row> {};

TEST_P(ResumeAnswerTest, EndsWithTheRightFileOrACleanFailure) {
    const Row& row = GetParam();
    std::unique_ptr<FaultServer> server = FaultServer::Start();
    ASSERT_NE(server, nullptr);
    server->Script("/m0/a.bin", row.cutFirst);
    server->ScriptSequence("/m1/a.bin", row.m1);
    server->Script("/m2/a.bin", FaultReply::Normal(kFile));
    const std::string roots =
        server->Root() + "m0|" + server->Root() + "m1|" + server->Root() + "m2";

    RecordingReceiver receiver;
    EXPECT_EQ(RunToEnd(roots, kList, AppDir(), receiver), 1);
    EXPECT_EQ(FilesBelow(AppDir()), (std::map<std::string, std::string>{{"a.bin", kFile}}))
        << "the store is emptied after the installation";
    // m1 is asked for the rest; after an answer that could not continue the
    // bytes, or a joined file that failed its digest, once more for the whole file.
    EXPECT_EQ(server->RequestCount("/m1/a.bin"), row.m1Requests);
    const std::string m1Head = server->LastRequestHead("/m1/a.bin");
    EXPECT_EQ(m1Head.find(kRangeAtCut) != std::string::npos, row.m1Requests == 1) << m1Head;
    EXPECT_EQ(server->RequestCount("/m2/a.bin"), row.m2Asked ? 1 : 0);
    if (row.m2Asked) {
        const std::string m2Head = server->LastRequestHead("/m2/a.bin");
        EXPECT_EQ(m2Head.find(kRangeAtCut) != std::string::npos, row.m2AskedForTheRest) << m2Head;
    }
    const bool continuedOnM1 =
        !row.m2Asked && row.m1Requests == 1 && row.m1[0].kind == FaultReply::Kind::kRanged;
    if (continuedOnM1) {
        EXPECT_EQ(server->BodyBytesSent("/m1/a.bin"), kSize - kCut) << "only the rest is sent";
        // The continued file's bar starts where the file stands.
        const std::vector<std::vector<intptr_t>> positions =
            PositionsPerAttempt(receiver.Notices());
        ASSERT_GE(positions.size(), 2u);
        ASSERT_FALSE(positions[1].empty());
        EXPECT_EQ(positions[1].front(), ProgressPosition(kCut, kSize));
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, ResumeAnswerTest, ::testing::ValuesIn(Rows()), RowName());

// Runs of the engine one after another in one installation directory, as a
// host starts the upgrader again.
class ResumeStoreTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_server = FaultServer::Start();
        ASSERT_NE(m_server, nullptr);
    }

    intptr_t Run(const std::string& list) {
        RecordingReceiver receiver;
        const intptr_t outcome = RunToEnd(m_server->Root() + "m0", list, AppDir(), receiver);
        m_tokens = Tokens(receiver.Notices());
        return outcome;
    }

    std::string Stored() const { return ReadFile(AppDir() + kStoreEntry); }

    std::unique_ptr<FaultServer> m_server;
    TokenList m_tokens;
};

TEST_F(ResumeStoreTest, AGiveUpKeepsTheBytesAndTheNextRunAsksForTheRest) {
    m_server->ScriptSequence("/m0/a.bin", {kCutFile, FaultReply::Ranged(kFile)});
    EXPECT_EQ(Run(kList), 0);
    EXPECT_EQ(Stored(), kFile.substr(0, kCut));
    EXPECT_EQ(Run(kList), 1);
    EXPECT_NE(m_server->LastRequestHead("/m0/a.bin").find(kRangeAtCut), std::string::npos);
    EXPECT_EQ(FilesBelow(AppDir()), (std::map<std::string, std::string>{{"a.bin", kFile}}));
}

// With a single root, a run that cannot continue there still gets the file:
// the same attempt asks that root once more, without a range.
TEST_F(ResumeStoreTest, ARootThatCannotContinueServesTheFileWholeInTheSameAttempt) {
    const std::pair<const char*, Lie> cases[] = {
        {"a legal shorter 206", Lie::kShorterRange},
        {"a 416", Lie::kRefuse},
        {"a multipart answer", Lie::kMultipart},
    };
    for (const auto& [name, lie] : cases) {
        SCOPED_TRACE(name);
        // The previous case's installed file is the listed one, which a run keeps.
        std::filesystem::remove(AppDir() + "a.bin");
        m_server = FaultServer::Start();
        ASSERT_NE(m_server, nullptr);
        m_server->ScriptSequence("/m0/a.bin", {kCutFile, FaultReply::Ranged(kFile, lie)});
        EXPECT_EQ(Run(kList), 0);
        EXPECT_EQ(Stored(), kFile.substr(0, kCut));
        EXPECT_EQ(Run(kList), 1);
        EXPECT_EQ(m_server->RequestCount("/m0/a.bin"), 3);
        EXPECT_EQ(m_server->LastRequestHead("/m0/a.bin").find("Range:"), std::string::npos);
        EXPECT_EQ(FilesBelow(AppDir()), (std::map<std::string, std::string>{{"a.bin", kFile}}));
    }
}

TEST_F(ResumeStoreTest, AFileVerifiedInAnEarlierRunIsNotFetchedAgain) {
    const std::string list = kList + "|b.bin,3," + Md5HexOf("abc");
    m_server->Script("/m0/a.bin", FaultReply::Normal(kFile));
    m_server->ScriptSequence("/m0/b.bin",
                             {FaultReply::Normal("down", 503), FaultReply::Normal("abc")});
    EXPECT_EQ(Run(list), 0);
    EXPECT_EQ(Run(list), 1);
    EXPECT_EQ(m_server->RequestCount("/m0/a.bin"), 1);
    EXPECT_TRUE(TokensMatch(
        Join({Attempt("a.bin"), Verify(), Attempt("b.bin"), Verify(), Install(), Finish(1)}),
        m_tokens));
    EXPECT_EQ(FilesBelow(AppDir()),
              (std::map<std::string, std::string>{{"a.bin", kFile}, {"b.bin", "abc"}}));
}

TEST_F(ResumeStoreTest, AStoredFileThatNoLongerMatchesIsFetchedWhole) {
    std::filesystem::create_directories(AppDir() + ".upgrade-resume");
    ASSERT_TRUE(WriteFile(AppDir() + kStoreEntry, kOtherFile));
    m_server->Script("/m0/a.bin", FaultReply::Normal(kFile));
    EXPECT_EQ(Run(kList), 1);
    EXPECT_EQ(m_server->LastRequestHead("/m0/a.bin").find("Range:"), std::string::npos);
    EXPECT_EQ(FilesBelow(AppDir()), (std::map<std::string, std::string>{{"a.bin", kFile}}));
}

// What anyone who may write the installation directory may have left in the
// store: only the current list's entries survive a start, nothing is
// followed out of it, a longer entry is emptied, and nothing planted fails
// the run.
TEST_F(ResumeStoreTest, PlantedEntriesAreDeletedAndTheRunProceeds) {
    const std::string store = AppDir() + ".upgrade-resume/";
    std::filesystem::create_directories(store + "a-directory");
    ASSERT_TRUE(WriteFile(store + "a-directory/inside", "x"));
    ASSERT_TRUE(WriteFile(store + "unknown-name", "x"));
    ASSERT_TRUE(WriteFile(store + EntryOf(kOtherFile), "of no listed file"));
    ASSERT_TRUE(WriteFile(AppDir() + kStoreEntry, kFile + "tail"));
    std::vector<std::string> kept;
#ifndef _WIN32
    // A link under an entry's name leads out of the store; a FIFO would hold
    // its reader for ever.
    const std::string outside = TempDir() + "outside.bin";
    ASSERT_TRUE(WriteFile(outside, "outside"));
    ASSERT_EQ(symlink(outside.c_str(), (store + EntryOf("abc")).c_str()), 0);
    ASSERT_EQ(mkfifo((store + EntryOf("cde")).c_str(), 0600), 0);
    // Entries of the list are looked at only when their file's turn comes.
    kept = {EntryOf("abc"), EntryOf("cde")};
#endif
    const std::string list = kList + "|b.bin,3," + Md5HexOf("abc") + "|c.bin,3," + Md5HexOf("cde");
    m_server->Script("/m0/a.bin", FaultReply::Normal("down", 503));
    EXPECT_EQ(Run(list), 0);
    std::vector<std::string> left =
        std::filesystem::exists(store) ? EntriesIn(store) : std::vector<std::string>();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, kept) << "what the first run left in the store";

    m_server->Script("/m0/a.bin", FaultReply::Normal(kFile));
    m_server->Script("/m0/b.bin", FaultReply::Normal("abc"));
    m_server->Script("/m0/c.bin", FaultReply::Normal("cde"));
    EXPECT_EQ(Run(list), 1);
    EXPECT_EQ(m_server->LastRequestHead("/m0/a.bin").find("Range:"), std::string::npos);
    EXPECT_EQ(FilesBelow(AppDir()), (std::map<std::string, std::string>{
                                        {"a.bin", kFile}, {"b.bin", "abc"}, {"c.bin", "cde"}}));
#ifndef _WIN32
    EXPECT_EQ(ReadFile(outside), "outside");
#endif
}

// What stands under an entry's name but is no file of the store's own: a hard
// link to a file outside, whatever it holds, and on Windows a file too large
// for 32 bits, whose size would be taken modulo 2^32. Each is deleted as a
// name and the file fetched whole; the file outside stays as it was.
struct Planted {
    const char* name;
    std::string outside;  // a hard link's file outside; empty for a large file
};

void PrintTo(const Planted& row, std::ostream* out) { *out << row.name; }

class PlantedEntryTest : public ResumeStoreTest, public ::testing::WithParamInterface<Planted> {};

// Sparse where the file system allows, as on the test machines.
bool WriteLargeEntry(const std::string& path, uint64_t size) {
    std::ofstream file(path, std::ios::binary);
    file.seekp(static_cast<std::streamoff>(size - 1));
    file.put('x');
    return static_cast<bool>(file.flush());
}

TEST_P(PlantedEntryTest, IsDeletedAsANameAndTheFileFetchedWhole) {
    const Planted& row = GetParam();
    std::filesystem::create_directories(AppDir() + ".upgrade-resume");
    const std::string outside = TempDir() + "outside.bin";
    if (row.outside.empty()) {
        const uint64_t size = (uint64_t{1} << 32) + kCut;
        ASSERT_TRUE(WriteLargeEntry(AppDir() + kStoreEntry, size));
        ASSERT_EQ(std::filesystem::file_size(AppDir() + kStoreEntry), size);
    } else {
        ASSERT_TRUE(WriteFile(outside, row.outside));
        std::filesystem::create_hard_link(outside, AppDir() + kStoreEntry);
    }
    m_server->Script("/m0/a.bin", FaultReply::Ranged(kFile));
    EXPECT_EQ(Run(kList), 1);
    EXPECT_EQ(m_server->RequestCount("/m0/a.bin"), 1);
    EXPECT_EQ(m_server->LastRequestHead("/m0/a.bin").find("Range:"), std::string::npos);
    EXPECT_EQ(FilesBelow(AppDir()), (std::map<std::string, std::string>{{"a.bin", kFile}}));
    if (!row.outside.empty()) {
        EXPECT_TRUE(ReadFile(outside) == row.outside) << "the file outside changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, PlantedEntryTest,
    ::testing::Values(Planted{"HardLinkLongerThanTheFile", kFile + "tail"},
                      Planted{"HardLinkShorterThanTheFile", kOtherFile.substr(0, kCut)},
                      Planted{"HardLinkToTheFilesFirstBytes", kFile.substr(0, kCut)},
                      Planted{"FileOf4GiBAndMore", ""}),
    [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

#ifndef _WIN32
// A link in the store's place leads out of the installation directory: it is
// replaced by a folder of the store's own, and nothing it led to is touched.
TEST_F(ResumeStoreTest, AStoreThatIsALinkIsNotFollowed) {
    const std::string outside = TempDir() + "outside/";
    std::filesystem::create_directories(outside);
    const std::string planted = outside + EntryOf(kFile);
    ASSERT_TRUE(WriteFile(planted, kOtherFile.substr(0, kCut)));
    ASSERT_EQ(symlink(outside.c_str(), (AppDir() + ".upgrade-resume").c_str()), 0);
    m_server->ScriptSequence("/m0/a.bin", {kCutFile, FaultReply::Ranged(kFile)});
    EXPECT_EQ(Run(kList), 0);
    EXPECT_EQ(ReadFile(planted), kOtherFile.substr(0, kCut));
    EXPECT_EQ(EntriesIn(outside).size(), 1u);
    EXPECT_EQ(Stored(), kFile.substr(0, kCut));
    EXPECT_EQ(Run(kList), 1);
    EXPECT_EQ(FilesBelow(AppDir()), (std::map<std::string, std::string>{{"a.bin", kFile}}));
    EXPECT_EQ(ReadFile(planted), kOtherFile.substr(0, kCut));
}
#endif

}  // namespace
