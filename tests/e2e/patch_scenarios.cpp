// A release whose old copies are installed, with the real program: a rebuilt
// program and a large data file with a few edits are rebuilt from patches, an
// unchanged file is kept, and the fault server counts what it sends.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "program_under_test.h"
#include "support/fault_server.h"
#include "support/md5_hex.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kDataSize = 32 << 20;
constexpr char kPatchFolder[] = "upgrade-patches";

// Random bytes, as a rebuilt file's changes are; four from each draw, which
// makes the data file quick to make in a build without optimisation.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string content(size, '\0');
    for (size_t at = 0; at < size; at += 4) {
        const uint32_t word = static_cast<uint32_t>(random());
        std::memcpy(&content[at], &word, std::min<size_t>(4, size - at));
    }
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

struct ReleaseFile {
    std::string name;
    std::string installed;
    std::string released;
};

// The two builds are named by their build, but ship under one name.
std::string ProgramName() { return "helper" + fs::path(UPGRADE_REBUILT_NEW).extension().string(); }

std::string Entry(const ReleaseFile& file) {
    return file.name + "," + std::to_string(file.released.size()) + "," + Md5HexOf(file.released);
}

std::string PatchPath(const ReleaseFile& file) {
    return std::string(kPatchFolder) + "/" + LowerMd5HexOf(file.released) + "/" +
           LowerMd5HexOf(file.installed);
}

// Every file of the release folder's patch folder, by its path in the folder.
std::map<std::string, std::string> PatchesIn(const fs::path& release) {
    std::map<std::string, std::string> patches;
    if (!fs::is_directory(release / kPatchFolder)) return patches;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(release / kPatchFolder)) {
        if (!entry.is_regular_file()) continue;
        patches[fs::relative(entry.path(), release).generic_string()] =
            ReadFile(entry.path().string());
    }
    return patches;
}

class PatchProgramTest : public ProgramTest {};

TEST_F(PatchProgramTest, ChangedFilesArePatchedAndAnUnchangedOneKept) {
    const std::vector<ReleaseFile> files = [] {
        std::string oldData = OldData();
        std::string newData = NewData(oldData);
        const std::string same = "a file this release leaves as it was\n";
        return std::vector<ReleaseFile>{
            {"data.bin", std::move(oldData), std::move(newData)},
            {ProgramName(), ReadFile(UPGRADE_REBUILT_OLD), ReadFile(UPGRADE_REBUILT_NEW)},
            {"same.txt", same, same}};
    }();
    const ReleaseFile& data = files[0];
    const ReleaseFile& rebuilt = files[1];
    ASSERT_FALSE(rebuilt.installed.empty());
    ASSERT_NE(rebuilt.installed, rebuilt.released);

    const fs::path oldDir = m_root / "old";
    const fs::path newDir = m_root / "new";
    fs::create_directories(oldDir);
    fs::create_directories(newDir);
    for (const ReleaseFile& file : files) {
        ASSERT_TRUE(WriteFile((oldDir / file.name).string(), file.installed));
        ASSERT_TRUE(WriteFile((newDir / file.name).string(), file.released));
    }
    const std::string log = (m_root / "patch.log").string();
    ASSERT_TRUE(program::MakePatches(newDir.string(), oldDir.string(), log)) << ReadFile(log);
    const std::map<std::string, std::string> patches = PatchesIn(newDir);
    ASSERT_EQ(patches.count(PatchPath(data)), 1u) << ReadFile(log);
    ASSERT_EQ(patches.count(PatchPath(rebuilt)), 1u) << ReadFile(log);
    ASSERT_EQ(patches.size(), 2u) << ReadFile(log);

    std::unique_ptr<FaultServer> server = FaultServer::Start();
    ASSERT_TRUE(server);
    std::string list;
    for (const ReleaseFile& file : files) {
        server->Script("/r/" + file.name, FaultReply::Normal(file.released));
        ASSERT_TRUE(WriteFile(AppFile(file.name), file.installed));
        list += (list.empty() ? "" : "|") + Entry(file);
    }
    uint64_t patchBytes = 0;
    for (const auto& [path, patch] : patches) {
        server->Script("/r/" + path, FaultReply::Normal(patch));
        patchBytes += patch.size();
    }
    WriteIni(Ini(server->Root() + "r", list, kTitle));

    StartProgram();
    const std::string dialog = ProgramWindow(kTitleShown);
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(WaitFor([this] { return !IniExists(); }, kRunTimeoutMs));
    for (const ReleaseFile& file : files) {
        EXPECT_TRUE(ReadFile(AppFile(file.name)) == file.released) << file.name << " differs";
        EXPECT_EQ(server->RequestCount("/r/" + file.name), 0) << file.name << " fetched whole";
    }
    ClickExit(dialog);
    EXPECT_TRUE(EndsCleanly(kEndTimeoutMs));

    const uint64_t sent = server->TotalBodyBytesSent();
    const size_t dataPatch = patches.at(PatchPath(data)).size();
    const size_t programPatch = patches.at(PatchPath(rebuilt)).size();
    RecordProperty("bytesSent", std::to_string(sent));
    RecordProperty("dataBytes", std::to_string(data.released.size()));
    RecordProperty("dataPatchBytes", std::to_string(dataPatch));
    RecordProperty("programBytes", std::to_string(rebuilt.released.size()));
    RecordProperty("programPatchBytes", std::to_string(programPatch));
    // Only the two patches were asked for: nothing at all for the unchanged file.
    EXPECT_EQ(server->TotalRequests(), 2);
    EXPECT_EQ(sent, patchBytes);
    EXPECT_LE(dataPatch * 50, data.released.size());
}

}  // namespace
