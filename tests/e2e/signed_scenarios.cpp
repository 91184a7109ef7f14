// A program built with the test keys: a signed release installs; the same
// release with its instructions altered on the way shows the error box and
// installs nothing. The release is signed by the build's own publisher's tool
// (OpenSSL on Linux, CNG on Windows), or with openssl by the recipe of
// docs/publishing.md, which serves both builds of the program.
#include <filesystem>
#include <string>

#include "program_fixture.h"
#include "program_under_test.h"
#include "support/child_process.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

const std::string kSigning = UPGRADE_TEST_SIGNING_DIR;

// The value of `key` in the update.ini `text`, up to its line's end.
std::string IniValue(const std::string& text, const std::string& key) {
    const size_t start = text.find("\n" + key + "=") + key.size() + 2;
    return text.substr(start, text.find('\r', start) - start);
}

// Adds sign= after [UPDATE], signed by `key` with openssl.
bool SignWithOpenssl(const std::string& iniPath, const std::string& key, const std::string& dir,
                     const std::string& log) {
    std::string text = ReadFile(iniPath);
    if (!WriteFile(dir + "/message.bin", "upgrade-instructions-v1\n" + IniValue(text, "list") +
                                             "\n" + IniValue(text, "load"))) {
        return false;
    }
    const std::string script =
        "cd '" + dir + "' && openssl dgst -sha256 -sign '" + key +
        "' -out sig.der message.bin && openssl asn1parse -inform DER -in sig.der | awk -F: "
        "'/INTEGER/ { v = $NF; sub(/^0+/, \"\", v); printf \"%64s\", tolower(v) }' | tr ' ' 0 "
        "> sign.txt";
    if (!RunChild({"/bin/sh", "-c", script}, log, kRunTimeoutMs)) return false;
    const std::string header = "[UPDATE]\r\n";
    text.insert(header.size(), "sign=" + ReadFile(dir + "/sign.txt") + "\r\n");
    return text.rfind(header, 0) == 0 && WriteFile(iniPath, text);
}

enum class Signer { kTool, kOpenssl };

class SignedProgramTest : public ProgramTest {
  protected:
    // Describes the release in s_nginx's `folder` with the publisher's tool,
    // signs it with key A and has the tool check it as the program would; the
    // update.ini text, or empty on failure.
    std::string SignedRelease(const std::string& folder, Signer signer) {
        const std::string ini = AppFile("update.ini");
        const std::string log = (m_root / "publish.log").string();
        const std::string release = program::PublishPath(s_nginx->DocRoot() + "/" + folder);
        const bool made =
            RunChild(program::PublishCommand({"ini", "--root", s_nginx->HttpRoot() + folder,
                                              "--load", program::LoadName(), "--title", kTitleShown,
                                              release, "-o", program::PublishPath(ini)}),
                     log, kRunTimeoutMs) &&
            Sign(signer, ini, log) &&
            RunChild(program::PublishCommand({"check", "--key",
                                              program::PublishPath(kSigning + "/trusted.pem"),
                                              program::PublishPath(ini)}),
                     log, kRunTimeoutMs);
        EXPECT_TRUE(made) << ReadFile(log);
        return made ? ReadFile(ini) : "";
    }

    bool Sign(Signer signer, const std::string& ini, const std::string& log) {
        const std::string key = kSigning + "/key_a.pem";
        if (signer == Signer::kOpenssl) return SignWithOpenssl(ini, key, m_root.string(), log);
        return RunChild(program::PublishCommand({"sign", "--key", program::PublishPath(key),
                                                 program::PublishPath(ini)}),
                        log, kRunTimeoutMs);
    }
};

TEST_F(SignedProgramTest, ASignedReleaseInstalls) {
    ASSERT_TRUE(s_nginx->WriteFile("g1/a.txt", "alpha\n"));
    ASSERT_FALSE(SignedRelease("g1", Signer::kTool).empty());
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
    std::string ini = SignedRelease("g2", Signer::kOpenssl);
    const size_t list = ini.find("list=");
    ASSERT_NE(list, std::string::npos);
    ini.insert(list + 5, "evil.txt,6,d20f44ec9ac414ddcb526badcc1441d0|");
    WriteIni(ini);
    StartProgram();
    const std::string box = ProgramWindow(kErrorCaption);
    ASSERT_FALSE(box.empty());
    SaveShot("signed-tampered-box.png");
    ASSERT_TRUE(PressKeys(box, {program::OkKey()}));
    EXPECT_EQ(ExitCode(kEndTimeoutMs), 3);
    EXPECT_FALSE(fs::exists(AppFile("a.txt")));
    EXPECT_FALSE(fs::exists(AppFile("evil.txt")));
    EXPECT_TRUE(fs::is_empty(m_tmpDir));
    EXPECT_EQ(ReadFile(AppFile("update.ini")), ini) << "left as for a rejected list";
    EXPECT_FALSE(Launched());

    // Silent: refused alike, with no window.
    StartProgram({}, {program::Switch("silent")});
    size_t windows = 0;
    EXPECT_EQ(ExitCodeWatchingWindows(kEndTimeoutMs, &windows), 3);
    EXPECT_EQ(windows, 0u);
    EXPECT_EQ(ReadFile(AppFile("update.ini")), ini);
    EXPECT_FALSE(fs::exists(AppFile("a.txt")));
}

}  // namespace
