// `patch` over a new release folder and two older ones: a patch from every
// older copy that differs, made by xdelta3, that xdelta3 itself applies;
// none for a file that is the same or new, or whose patch saves too little.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "publish/publish_run.h"
#include "support/child_process.h"
#include "support/md5_hex.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

std::string Lines(int first, int count, int editEvery) {
    std::ostringstream text;
    for (int i = first; i < first + count; ++i) {
        // The test against 0 comes first, since i % 0 is undefined.
        if (editEvery > 0 && i % editEvery == 0) {
            text << "edited\n";
        } else {
            text << i << "\n";
        }
    }
    return text.str();
}

std::string MakeFolder(const std::string& parent, const std::string& name,
                       const std::vector<FolderFile>& files) {
    const fs::path dir = fs::path(parent) / name;
    for (const FolderFile& file : files) {
        fs::create_directories((dir / file.path).parent_path());
        EXPECT_TRUE(WriteFile((dir / file.path).string(), file.content)) << file.path;
    }
    return dir.string();
}

// Paths come back relative to dir, in a set because directory iteration has no fixed order. The
// error_code constructor turns a missing folder into an empty set instead of an exception.
std::set<std::string> FilesBelow(const fs::path& dir) {
    std::set<std::string> files;
    std::error_code code;
    for (fs::recursive_directory_iterator it(dir, code), end; !code && it != end; ++it) {
        if (!it->is_directory()) files.insert(it->path().lexically_relative(dir).string());
    }
    return files;
}

class PatchCommandTest : public ::testing::Test {
  protected:
    // Each file stands for one outcome: data.txt differs from both old copies, bin/tool from its
    // only one, same.txt from none, only-new.txt has no old copy, and small differs but is just
    // three bytes long. That leaves three patches to expect.
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        m_old1 = MakeFolder(m_dir.Path(), "1.0",
                            {{"data.txt", m_data1},
                             {"bin/tool", m_tool1},
                             {"same.txt", "unchanged"},
                             {"small", "abc"}});
        m_old2 = MakeFolder(m_dir.Path(), "1.1", {{"data.txt", m_data2}});
        m_new = MakeFolder(m_dir.Path(), "2.0",
                           {{"data.txt", m_data},
                            {"bin/tool", m_tool},
                            {"same.txt", "unchanged"},
                            {"only-new.txt", "new"},
                            {"small", "xyz"}});
    }

    // Below the patch folder.
    std::string PatchPath(const std::string& newContent, const std::string& oldContent) {
        // The folder is the hash of the new content and the file name the hash of the old one, so
        // neither the release number nor the file's own name plays a part.
        return LowerMd5HexOf(newContent) + "/" + LowerMd5HexOf(oldContent);
    }

    ScratchDir m_dir{"patch_test"};
    // The contents are long and nearly alike, so a patch is far smaller than the file. m_data
    // differs from m_data1 in five lines (777, 1554, 2331, 3108, 3885) and from m_data2 in seven,
    // as 1500 and 3000 count too.
    const std::string m_data1 = Lines(1, 4000, 0);
    const std::string m_data2 = Lines(1, 4000, 1500);
    const std::string m_data = Lines(1, 4000, 777);
    const std::string m_tool1 = Lines(100, 3000, 0);
    const std::string m_tool = Lines(100, 3000, 1000);
    std::string m_old1, m_old2, m_new;
};

TEST_F(PatchCommandTest, WritesAPatchFromEveryOlderCopyThatDiffers) {
    const PublishOutcome outcome = RunPublishTool({"patch", m_new, m_old1, m_old2});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    // The sets must be equal, so a stray patch for small or same.txt fails here just as a lacking
    // one does.
    EXPECT_EQ(FilesBelow(fs::path(m_new) / "upgrade-patches"),
              std::set<std::string>({PatchPath(m_data, m_data1), PatchPath(m_data, m_data2),
                                     PatchPath(m_tool, m_tool1)}));
    // The recipe's own decoder agrees: gunzip, then xdelta3 -d.
    const std::vector<std::vector<std::string>> applied = {
        {PatchPath(m_data, m_data1), "1.0/data.txt", "2.0/data.txt"},
        {PatchPath(m_data, m_data2), "1.1/data.txt", "2.0/data.txt"},
        {PatchPath(m_tool, m_tool1), "1.0/bin/tool", "2.0/bin/tool"}};
    for (const std::vector<std::string>& patch : applied) {
        // The shell returns the status of the last command in the pipe, cmp. A failure in gzip or
        // xdelta3 shows up there, as output that is not the new file's bytes.
        const std::string script = "cd '" + m_dir.Path() + "' && gzip -dc '2.0/upgrade-patches/" +
                                   patch[0] + "' | xdelta3 -d -c -s '" + patch[1] + "' | cmp - '" +
                                   patch[2] + "'";
        EXPECT_TRUE(RunChild({"/bin/sh", "-c", script}, m_dir.Path() + "/log", 30000))
            << patch[0] << ": " << ReadFile(m_dir.Path() + "/log");
    }
    const std::string out = outcome.out;
    EXPECT_EQ(out.rfind("FILE ", 0), 0u) << out;
    // Names are padded to the longest, bin\tool and data.txt with 8 characters, plus two spaces;
    // hence five spaces after small.
    EXPECT_NE(out.find("bin\\tool  " + LowerMd5HexOf(m_tool1) + "  "), std::string::npos) << out;
    EXPECT_NE(out.find("small     " + LowerMd5HexOf("abc") + "  not kept"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("same.txt"), std::string::npos) << out;
    EXPECT_EQ(out.find("only-new.txt"), std::string::npos) << out;
}

TEST_F(PatchCommandTest, ListLeavesThePatchFolderOut) {
    const PublishOutcome before = RunPublishTool({"list", m_new});
    ASSERT_EQ(RunPublishTool({"patch", m_new, m_old1}).code, 0);
    ASSERT_TRUE(fs::is_directory(fs::path(m_new) / "upgrade-patches"));
    const PublishOutcome after = RunPublishTool({"list", m_new});
    EXPECT_EQ(after.code, 0) << after.err;
    EXPECT_EQ(after.out, before.out);
}

TEST_F(PatchCommandTest, NamesThePackageWhenXdelta3IsMissing) {
    const ScratchDir emptyPath("no_xdelta3");
    const char* path = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = path != nullptr ? path : "";
    setenv("PATH", emptyPath.Path().c_str(), 1);
    const PublishOutcome outcome = RunPublishTool({"patch", m_new, m_old1});
    // Put back before the checks, because the tool runs in this process and later tests need the
    // real PATH.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(outcome.code, 2);
    EXPECT_NE(outcome.err.find("xdelta3: not found on PATH"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("apt-get install xdelta3"), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(fs::path(m_new) / "upgrade-patches"));
}

TEST_F(PatchCommandTest, RefusesTooFewFolders) {
    const PublishOutcome outcome = RunPublishTool({"patch", m_new});
    EXPECT_EQ(outcome.code, 2);
    EXPECT_NE(outcome.err.find("usage: upgrade-publish patch NEW_DIR OLD_DIR..."),
              std::string::npos);
}

}  // namespace
