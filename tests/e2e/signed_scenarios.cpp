// A program built with the test keys: a release the publisher's tool signed
// installs; the same release with its instructions altered on the way shows
// the error box and installs nothing.
#include <filesystem>
#include <string>

#include "program_fixture.h"
#include "program_under_test.h"
#include "support/child_process.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

const std::string kSigning = UPGRADE_TEST_SIGNING_DIR;

class SignedProgramTest : public ProgramTest {
  protected:
    // Describes the release in s_nginx's `folder`, signs it with key A and
    // checks it as the program would; the update.ini text, or empty on failure.
    std::string SignedRelease(const std::string& folder) {
        const std::string ini = AppFile("update.ini");
        const std::string log = (m_root / "publish.log").string();
        const bool made =
            RunChild(program::PublishCommand({"ini", "--root", s_nginx->HttpRoot() + folder,
                                              "--load", program::LoadName(), "--title", kTitleShown,
                                              s_nginx->DocRoot() + "/" + folder, "-o", ini}),
                     log, kRunTimeoutMs) &&
            RunChild(program::PublishCommand({"sign", "--key", kSigning + "/key_a.pem", ini}), log,
                     kRunTimeoutMs) &&
            RunChild(program::PublishCommand({"check", "--key", kSigning + "/trusted.pem", ini}),
                     log, kRunTimeoutMs);
        EXPECT_TRUE(made) << ReadFile(log);
        return made ? ReadFile(ini) : "";
    }
};

TEST_F(SignedProgramTest, ASignedReleaseInstalls) {
    ASSERT_TRUE(s_nginx->WriteFile("g1/a.txt", "alpha\n"));
    ASSERT_FALSE(SignedRelease("g1").empty());
    StartProgram();
    const std::string dialog = ProgramWindow(kTitleShown);
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(WaitFor([this] { return !IniExists(); }, kRunTimeoutMs));
    EXPECT_EQ(ReadFile(AppFile("a.txt")), "alpha\n");
    ClickExit(dialog);
    EXPECT_TRUE(EndsCleanly(kEndTimeoutMs));
    EXPECT_TRUE(WaitFor([this] { return Launched(); }, kEndTimeoutMs));
}

// The attacker lists a file of their own with its true size and MD5.
TEST_F(SignedProgramTest, ATamperedReleaseShowsTheBoxAndInstallsNothing) {
    ASSERT_TRUE(s_nginx->WriteFile("g2/a.txt", "alpha\n"));
    ASSERT_TRUE(s_nginx->WriteFile("g2/evil.txt", "evil!\n"));
    std::string ini = SignedRelease("g2");
    const size_t list = ini.find("list=");
    ASSERT_NE(list, std::string::npos);
    ini.insert(list + 5, "evil.txt,6,d20f44ec9ac414ddcb526badcc1441d0|");
    WriteIni(ini);
    StartProgram();
    const std::string box = ProgramWindow(kErrorCaption);
    ASSERT_FALSE(box.empty());
    SaveShot("signed-tampered-box.png");
    ASSERT_TRUE(PressKeys(box, {program::OkKey()}));
    EXPECT_TRUE(EndsCleanly(kEndTimeoutMs));
    EXPECT_FALSE(fs::exists(AppFile("a.txt")));
    EXPECT_FALSE(fs::exists(AppFile("evil.txt")));
    EXPECT_TRUE(fs::is_empty(m_tmpDir));
    EXPECT_EQ(ReadFile(AppFile("update.ini")), ini) << "left as for a rejected list";
    EXPECT_FALSE(Launched());
}

}  // namespace
