// Start-up of a build with keys: only update.ini files signed by one of them
// start a run; any other ends as a rejected list does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "download/signing_keys.h"
#include "signing/signed_fixtures.h"
#include "util/messages.h"

namespace {

// A table of update.ini texts drives one parameterised test: each text is written to the program
// directory, a dialog is started on it, and the window, result and boxes show whether the run was
// let through. A separate test checks the keys a plain dialog starts with.
constexpr char kRefusingRoot[] = "http://127.0.0.1:1";
constexpr char kTitle[] = "t";

struct SignedStartCase {
    const char* name;
    bool keysBuiltIn;
    std::string ini;
    bool started;
};

// signLine lands after the last line of the IniText output, so a section header at its front moves
// the signature out of [UPDATE].
std::string Signed(const char* list, const std::string& signLine) {
    return IniText(kRefusingRoot, list, fixture::kLoad, kTitle) + signLine;
}

std::vector<SignedStartCase> SignedStartCases() {
    const std::string sign = std::string("sign=") + fixture::kSignByA + "\r\n";
    // One byte differs and the length stays the same, while `sign` still belongs to the untouched
    // list.
    std::string tamperedList = fixture::kList;
    tamperedList[0] = 'b';
    // In SignBeforeTheOtherKeys, sizeof counts the NUL: 11 - 1 = 10 bytes, the section header, are
    // cut so that the signature can stand between it and the other keys.
    return {
        {"Signed", true, Signed(fixture::kList, sign), true},
        {"SignBeforeTheOtherKeys", true,
         "[UPDATE]\r\n" + sign +
             IniText(kRefusingRoot, fixture::kList, fixture::kLoad, kTitle)
                 .substr(sizeof "[UPDATE]\r\n" - 1),
         true},
        {"ListTampered", true, Signed(tamperedList.c_str(), sign), false},
        {"SignMissing", true, Signed(fixture::kList, ""), false},
        {"SignTooLongForItsBuffer", true,
         Signed(fixture::kList, "sign=" + std::string(200, 'a') + "\r\n"), false},
        {"SignInAnotherSection", true, Signed(fixture::kList, "[OTHER]\r\n" + sign), false},
        {"NoKeysSignIgnored", false, Signed(fixture::kNoMd5List, "sign=x\r\n"), true},
    };
}

void PrintTo(const SignedStartCase& c, std::ostream* os) { *os << c.name; }

class SignedStartTest : public AppDirTest, public ::testing::WithParamInterface<SignedStartCase> {};

TEST_P(SignedStartTest, RunStartsOnlyWithAValidSignature) {
    const SignedStartCase& c = GetParam();
    WriteIni(c.ini);
    TestUpgradeDlg dlg(ModulePath());
    if (c.keysBuiltIn) dlg.m_strTrustedKeys = kBuiltInSigningKeys;
    const int result = dlg.DoModal();

    EXPECT_EQ(dlg.View().shown, c.started);
    // No script is set, so nothing closes a started dialog and RunModal returns kStillOpen; a
    // rejected one has ended during init with 0.
    EXPECT_EQ(result, c.started ? RecordingView::kStillOpen : 0);
    if (c.started) {
        // The refused connection brings up no box here, because the worker's posts are never
        // pumped.
        EXPECT_TRUE(dlg.View().boxes.empty());
    } else {
        ASSERT_EQ(dlg.View().boxes.size(), 1u);
        EXPECT_EQ(dlg.View().boxes[0].text, msg::kUpgradeFailed);
        EXPECT_EQ(dlg.View().boxes[0].caption, msg::kCaptionError);
        // Nothing was asked of a server: the record holds no list.
        EXPECT_EQ(dlg.m_downloader.m_nItemCount, 0u);
    }
    EXPECT_EQ(ReadFile(IniPath()), c.ini) << "start-up leaves update.ini as it was";
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(UpdateIni, SignedStartTest, ::testing::ValuesIn(SignedStartCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds CUpgradeDlg itself, since the value under test is the one its own constructor leaves.
TEST(SignedStart, TheDialogTrustsTheKeysBuiltIn) {
    CUpgradeDlg dlg(std::make_unique<RecordingView>());
    EXPECT_EQ(dlg.m_strTrustedKeys, kBuiltInSigningKeys);
}

}  // namespace
