// The dialog's start-up: which update.ini lets the run start, which ends the
// dialog and with which box, and what is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/resource.h"
#include "app_fixture.h"
#include "platform/file_system.h"
#include "util/messages.h"

namespace {

constexpr char kTitle[] = "\xc9\xfd\xbc\xb6\xb2\xe2\xca\xd4";
// Refuses connections: a started run fails in the background, unheard, as
// these tests never pump the worker's posts.
constexpr char kRefusingRoot[] = "http://127.0.0.1:1";
constexpr char kList[] = "a.txt,5,";
constexpr char kLoad[] = "go.sh";

enum class Box { kNone, kIniReadFailed, kUpgradeFailed };

struct InitCase {
    const char* name;
    bool writeIni;
    // Null leaves the key out.
    const char* root;
    const char* list;
    const char* load;
    const char* title;
    Box box;
    bool started;
    // Null: the caption is never set.
    const char* caption;
};

const std::string kLoad127(127, 'x');
const std::string kLoad128(128, 'x');

std::vector<InitCase> InitCases() {
    return {
        {"NoIniFile", false, nullptr, nullptr, nullptr, nullptr, Box::kNone, false, nullptr},
        {"AllFour", true, kRefusingRoot, kList, kLoad, kTitle, Box::kNone, true, kTitle},
        {"EmptyTitle", true, kRefusingRoot, kList, kLoad, "", Box::kNone, true, ""},
        {"EmptyLoad", true, kRefusingRoot, kList, "", kTitle, Box::kNone, true, kTitle},
        {"LoadOf127Bytes", true, kRefusingRoot, kList, kLoad127.c_str(), kTitle, Box::kNone, true,
         kTitle},
        {"RootMissing", true, nullptr, kList, kLoad, kTitle, Box::kIniReadFailed, false, ""},
        {"TitleMissing", true, kRefusingRoot, kList, kLoad, nullptr, Box::kIniReadFailed, false,
         ""},
        {"LoadOf128Bytes", true, kRefusingRoot, kList, kLoad128.c_str(), kTitle,
         Box::kIniReadFailed, false, ""},
        {"ListRejected", true, kRefusingRoot, "a.txt,0,", kLoad, kTitle, Box::kUpgradeFailed, false,
         kTitle},
        {"RootRejected", true, "|", kList, kLoad, kTitle, Box::kUpgradeFailed, false, kTitle},
    };
}

void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

class InitTest : public AppDirTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(InitTest, StartsOrEndsAsUpdateIniSays) {
    const InitCase& c = GetParam();
    const std::string ini = IniText(c.root, c.list, c.load, c.title);
    if (c.writeIni) WriteIni(ini);

    TestUpgradeDlg dlg(ModulePath());
    RecordingView& view = dlg.View();
    const int result = dlg.DoModal();

    // The first exchange, the icons and the range come before update.ini is looked at.
    ASSERT_FALSE(view.statusHistory.empty());
    EXPECT_EQ(view.statusHistory.front(), "");
    EXPECT_EQ(view.icons, (std::vector<std::pair<int, bool>>{{IDI_UPGRADE_ICON, true},
                                                             {IDI_UPGRADE_ICON, false}}));
    EXPECT_EQ(view.progressLow, 0);
    EXPECT_EQ(view.progressHigh, 100);
    EXPECT_EQ(dlg.m_strAppDir, AppDir());

    switch (c.box) {
        case Box::kNone:
            EXPECT_TRUE(view.boxes.empty());
            break;
        case Box::kIniReadFailed:
        case Box::kUpgradeFailed:
            ASSERT_EQ(view.boxes.size(), 1u);
            EXPECT_EQ(view.boxes[0].text,
                      c.box == Box::kIniReadFailed ? msg::kIniReadFailed : msg::kUpgradeFailed);
            EXPECT_EQ(view.boxes[0].caption, msg::kCaptionError);
            EXPECT_EQ(view.boxes[0].kind, MessageBoxKind::kErrorOk);
            EXPECT_FALSE(view.boxes[0].windowShown) << "boxes come before the window";
            break;
    }
    if (c.started) {
        EXPECT_TRUE(view.shown);
        EXPECT_EQ(result, RecordingView::kStillOpen);
        EXPECT_EQ(dlg.m_strLaunchTarget, c.load);
        EXPECT_TRUE(view.exitEnabled);
    } else {
        EXPECT_FALSE(view.shown);
        EXPECT_EQ(result, 0);
    }
    if (c.caption) {
        EXPECT_EQ(view.captions, std::vector<std::string>{c.caption});
    } else {
        EXPECT_TRUE(view.captions.empty());
    }
    // Start-up never deletes update.ini, and never writes it.
    EXPECT_EQ(IniExists(), c.writeIni);
    if (c.writeIni) {
        EXPECT_EQ(ReadFile(IniPath()), ini);
    }
    EXPECT_EQ(dlg.m_strIniPath, c.writeIni ? IniPath() : "");
}

INSTANTIATE_TEST_SUITE_P(UpdateIni, InitTest, ::testing::ValuesIn(InitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The path of update.ini must fit 260 bytes with its NUL: a program
// directory of 249 bytes is the longest that works; a longer one is treated
// as having no update.ini, even though the file is there.
TEST_F(AppDirTest, UpdateIniPathMustFitThePathBuffer) {
    for (size_t dirLength : {size_t{249}, size_t{250}}) {
        SCOPED_TRACE(dirLength);
        ASSERT_LT(AppDir().size() + 1, dirLength);
        const std::string dir =
            AppDir() + std::string(dirLength - AppDir().size() - 1, 'd') + kNativeDirSeparator;
        ASSERT_EQ(dir.size(), dirLength);
        std::filesystem::create_directory(dir);
        WriteFile(dir + "update.ini", IniText(kRefusingRoot, kList, kLoad, kTitle));

        TestUpgradeDlg dlg(dir + "upgrade");
        const int result = dlg.DoModal();
        const bool fits = dirLength == 249;
        EXPECT_EQ(dlg.View().shown, fits);
        EXPECT_EQ(result, fits ? RecordingView::kStillOpen : 0);
        EXPECT_TRUE(dlg.View().boxes.empty());
        EXPECT_EQ(dlg.m_strIniPath, fits ? dir + "update.ini" : "");
    }
}

// Anything but a regular file at update.ini counts as no update.ini, and is
// never waited on.
TEST_F(AppDirTest, UpdateIniThatIsNotARegularFileCountsAsMissing) {
    const struct {
        const char* kind;
        int (*make)(const char* path);
    } kinds[] = {
        {"directory", [](const char* path) { return mkdir(path, 0700); }},
        {"fifo", [](const char* path) { return mkfifo(path, 0600); }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        ASSERT_EQ(k.make(IniPath().c_str()), 0);
        TestUpgradeDlg dlg(ModulePath());
        std::future<int> result = std::async(std::launch::async, [&dlg] { return dlg.DoModal(); });
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Lets a reader blocked on the FIFO go, so that the test can end.
            close(open(IniPath().c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the dialog waited on update.ini";
        }
        EXPECT_EQ(result.get(), 0);
        EXPECT_FALSE(dlg.View().shown);
        EXPECT_TRUE(dlg.View().boxes.empty());
        EXPECT_TRUE(dlg.View().captions.empty());
        EXPECT_EQ(dlg.m_strIniPath, "");
        struct stat info {};
        ASSERT_EQ(lstat(IniPath().c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
        std::filesystem::remove(IniPath());
    }
}

// One upgrader per program directory: a second one finds the directory held,
// shows nothing, touches nothing and ends; once the first is gone, the next starts.
TEST_F(AppDirTest, ASecondDialogOnTheSameDirectoryEndsAtOnce) {
    const std::string ini = IniText(kRefusingRoot, kList, kLoad, kTitle);
    WriteIni(ini);
    auto first = std::make_unique<TestUpgradeDlg>(ModulePath());
    ASSERT_EQ(first->DoModal(), RecordingView::kStillOpen);

    TestUpgradeDlg second(ModulePath());
    EXPECT_EQ(second.DoModal(), 0);
    EXPECT_FALSE(second.View().shown);
    EXPECT_TRUE(second.View().boxes.empty());
    EXPECT_TRUE(second.View().captions.empty());
    EXPECT_EQ(second.m_strIniPath, "");
    EXPECT_EQ(ReadFile(IniPath()), ini);

    first.reset();
    TestUpgradeDlg third(ModulePath());
    EXPECT_EQ(third.DoModal(), RecordingView::kStillOpen);
}

}  // namespace
