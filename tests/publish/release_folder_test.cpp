// What `list` meets in a release folder besides plain files: links, FIFOs,
// folders it may not read, named files outside it, and files that change
// while they are read. Nothing is skipped in silence.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "publish/publish_run.h"
#include "publish/release_folder.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr char kMd5Abc[] = "900150983CD24FB0D6963F7D28E17F72";

class ReleaseFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = MakeReleaseFolder(m_scratch.Path(), {{"a.bin", "abc"}, {"sub/b.bin", "abc"}});
        m_outside = m_scratch.Path() + "/outside.bin";
        ASSERT_TRUE(WriteFile(m_outside, "abc"));
    }

    ScratchDir m_scratch{"release-folder-test-"};
    std::string m_dir;
    std::string m_outside;
};

// A named file outside the folder is an argument error, said as such, not a
// list the upgrader would refuse.
TEST_F(ReleaseFolderTest, ANamedFileOutsideTheFolderIsRefusedAsSuch) {
    const std::string outside = fs::u8path(m_outside).lexically_normal().u8string();
    for (const std::string& named : {m_outside, std::string("../outside.bin")}) {
        SCOPED_TRACE(named);
        const PublishOutcome outcome = RunPublishTool({"list", m_dir, named});
        EXPECT_EQ(outcome.code, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "upgrade-publish: " + outside + ": is outside the release folder " +
                                   fs::u8path(m_dir).lexically_normal().u8string() + "\n");
    }
}

// The size taken when the folder was listed and the bytes read for the MD5
// must agree, or the entry would pair one version's size with another's MD5.
TEST_F(ReleaseFolderTest, AFileThatChangesBetweenItsSizeAndItsDigestIsRefused) {
    struct Change {
        const char* name;
        std::string content;
    };
    for (const Change& change : {Change{"shrunk", "ab"}, Change{"grown", "abcd"}}) {
        SCOPED_TRACE(change.name);
        std::vector<ReleaseFile> files;
        std::vector<Refusal> refused;
        Refusal error;
        ASSERT_TRUE(CollectReleaseFiles(m_dir, {"a.bin"}, &files, &refused, &error));
        ASSERT_EQ(files.size(), 1u);
        ASSERT_TRUE(WriteFile(m_dir + "/a.bin", change.content));
        std::string hex;
        EXPECT_EQ(DigestFile(files[0], &hex, &error), DigestResult::kChanged);
        EXPECT_EQ(error.file, "a.bin");
        EXPECT_EQ(error.rule, "changed while it was read: 3 bytes when listed, " +
                                  std::to_string(change.content.size()) +
                                  " read; list the release again once it stays as it is");
        ASSERT_TRUE(WriteFile(m_dir + "/a.bin", "abc"));
    }
}

#ifndef _WIN32
// A file of /sys gives a size of a page and far fewer bytes: a file that
// never reads as long as its size says, through the whole command.
TEST_F(ReleaseFolderTest, ListSaysSoWhenAFileReadsShorterThanItsSize) {
    const std::string dir = "/sys/kernel/mm/transparent_hugepage";
    struct stat info {};
    if (stat((dir + "/enabled").c_str(), &info) != 0 || info.st_size != 4096) {
        GTEST_SKIP() << dir << "/enabled is not there with a size of 4096";
    }
    const PublishOutcome outcome = RunPublishTool({"list", dir, "enabled"});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("upgrade-publish: enabled: changed while it was read: 4096 bytes"),
              std::string::npos)
        << outcome.err;
}

std::string Entry(const std::string& name) { return name + ",3," + kMd5Abc; }

struct LinkCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> target, "{outside}"
    std::vector<std::string> named;
    int code;
    std::string out;
    std::vector<std::string> errs;  // the lines of standard error, in order
};

std::vector<LinkCase> LinkCases() {
    const std::string both = Entry("a.bin") + "|" + Entry("c.bin") + "|" + Entry("sub\\b.bin");
    return {
        {"a link to a file in the folder",
         {{"c.bin", "a.bin"}},
         {},
         0,
         both + "\n",
         {"c.bin: a link, listed as the file it leads to: a.bin"}},
        {"a link to a file outside the folder",
         {{"c.bin", "{outside}"}},
         {},
         0,
         both + "\n",
         {"c.bin: a link, listed as the file it leads to: {outside}"}},
        {"a named link",
         {{"c.bin", "a.bin"}},
         {"c.bin"},
         0,
         Entry("c.bin") + "\n",
         {"c.bin: a link, listed as the file it leads to: a.bin"}},
        {"a link to nothing",
         {{"c.bin", "gone.bin"}},
         {},
         1,
         "",
         {"c.bin: a link to nothing (gone.bin)"}},
        {"a link to a folder",
         {{"linked", "sub"}},
         {},
         1,
         "",
         {"linked: a link to a folder: put the folder itself in its place"}},
        {"a FIFO",
         {{"{fifo}", ""}},
         {},
         1,
         "",
         {"fifo: neither a file nor a folder (a FIFO, a device or a socket): the upgrader "
          "installs files"}},
    };
}

// Links are followed to a regular file and said so; anything else is refused.
TEST_F(ReleaseFolderTest, LinksAndFifosAreFollowedOrRefusedButNeverSkipped) {
    for (const LinkCase& c : LinkCases()) {
        SCOPED_TRACE(c.name);
        m_dir = MakeReleaseFolder(m_scratch.Path(), {{"a.bin", "abc"}, {"sub/b.bin", "abc"}});
        for (const auto& [link, target] : c.links) {
            if (link == "{fifo}") {
                ASSERT_EQ(mkfifo((m_dir + "/fifo").c_str(), 0600), 0);
            } else {
                ASSERT_EQ(symlink((target == "{outside}" ? m_outside : target).c_str(),
                                  (m_dir + "/" + link).c_str()),
                          0);
            }
        }
        std::vector<std::string> args{"list", m_dir};
        args.insert(args.end(), c.named.begin(), c.named.end());
        const PublishOutcome outcome = RunPublishTool(args);
        EXPECT_EQ(outcome.code, c.code) << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
        std::string errs;
        for (std::string err : c.errs) {
            const size_t at = err.find("{outside}");
            if (at != std::string::npos) err.replace(at, 9, m_outside);
            errs += "upgrade-publish: " + err + "\n";
        }
        EXPECT_EQ(outcome.err, errs);
    }
}

// The tool as a user without the superuser's rights runs it, so that a mode of
// 0 keeps it out: in a child process that gives those rights up.
PublishOutcome RunUnprivileged(const std::vector<std::string>& args) {
    if (geteuid() != 0) return RunPublishTool(args);
    int pipe[2];
    if (::pipe(pipe) != 0) return {-1, "", "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(pipe[0]);
        constexpr uid_t kNobody = 65534;
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(99);
        const PublishOutcome outcome = RunPublishTool(args);
        const ssize_t written = write(pipe[1], outcome.err.data(), outcome.err.size());
        _exit(written == ssize_t(outcome.err.size()) ? outcome.code : 98);
    }
    close(pipe[1]);
    std::string err;
    char piece[4096];
    for (ssize_t got; (got = read(pipe[0], piece, sizeof piece)) > 0;)
        err.append(piece, size_t(got));
    close(pipe[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return {-1, "", "the child did not end"};
    }
    return {WEXITSTATUS(status), "", err};
}

// What cannot be read is named itself, and said once.
TEST_F(ReleaseFolderTest, WhatCannotBeReadIsNamedItself) {
    ASSERT_EQ(chmod(m_scratch.Path().c_str(), 0755), 0);
    struct Unreadable {
        const char* path;  // below the release folder
        std::string err;
    };
    const std::vector<Unreadable> cases = {
        {"sub", "upgrade-publish: " + m_dir + "/sub: cannot be read: Permission denied\n"},
        {"a.bin", "upgrade-publish: " + m_dir + "/a.bin: cannot be read\n"},
    };
    for (const Unreadable& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = m_dir + "/" + c.path;
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        const PublishOutcome outcome = RunUnprivileged({"list", m_dir});
        EXPECT_EQ(outcome.code, 2);
        EXPECT_EQ(outcome.err, c.err);
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
}
#endif

}  // namespace
