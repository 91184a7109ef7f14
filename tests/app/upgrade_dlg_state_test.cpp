// The dialog while a run proceeds: its answers to the worker's notifications
// and to Exit, Enter, Escape and close, in every state of the run.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/resource.h"
#include "app_fixture.h"
#include "download/notifications.h"
#include "util/messages.h"

namespace {

constexpr char kLoad[] = "go.sh";

// One thing that happens to the dialog: a notification, or a command.
struct Action {
    const char* notification;  // null for a command
    intptr_t value;            // the notification's value, or the command's id
};
Action Post(const char* name, intptr_t value = 0) { return {name, value}; }
Action Command(int id) { return {nullptr, id}; }
const Action kClickExit = Command(IDC_UPGRADE_EXIT);
const Action kLock = Post(kMsgLock);
const Action kSuccess = Post(kMsgFinish, 1);
const Action kFailure = Post(kMsgFinish, 0);

void Perform(ViewEvents& events, const Action& action) {
    if (action.notification) {
        Notify(events, action.notification, action.value);
    } else {
        events.WindowProc(kWmCommand, static_cast<uintptr_t>(action.value), 0);
    }
}

// The answer to the n-th box, after the actions that happen while it is open.
struct Answer {
    MessageBoxAnswer answer;
    std::vector<Action> whileOpen;
};

enum class Box { kConfirmExit, kUpgradeFailed };

struct StateCase {
    const char* name;
    std::vector<Action> actions;
    std::vector<Answer> answers;
    std::vector<Box> boxes;
    bool ended;
    bool opened;  // the "load" target went to the shell
    bool iniKept;
    bool exitEnabled;
    bool succeededShown;  // the status line reads "升级成功!"
};

const Answer kYes{MessageBoxAnswer::kYes, {}};
const Answer kNo{MessageBoxAnswer::kNo, {}};
const Answer kOk{MessageBoxAnswer::kOk, {}};

std::vector<StateCase> StateCases() {
    using B = Box;
    return {
        // Running
        {"RunningExitNo", {kClickExit}, {kNo}, {B::kConfirmExit}, false, false, true, true, false},
        {"RunningExitYes", {kClickExit}, {kYes}, {B::kConfirmExit}, true, false, true, true, false},
        {"RunningEnterEscapeClose",
         {Command(kIdOk), Command(kIdCancel)},
         {},
         {},
         false,
         false,
         true,
         true,
         false},
        // Installing
        {"LockDisablesExit", {kLock}, {}, {}, false, false, true, false, false},
        {"InstallingEnterEscapeClose",
         {kLock, Command(kIdOk), Command(kIdCancel)},
         {},
         {},
         false,
         false,
         true,
         false,
         false},
        // Succeeded
        {"SuccessWaitsForExit", {kLock, kSuccess}, {}, {}, false, false, false, true, true},
        {"SuccessEnterEscapeClose",
         {kSuccess, Command(kIdOk), Command(kIdCancel)},
         {},
         {},
         false,
         false,
         false,
         true,
         true},
        {"ExitAfterSuccessOpensLoad",
         {kSuccess, kClickExit},
         {},
         {},
         true,
         true,
         false,
         true,
         true},
        // Failed
        {"FailureEndsAfterBox",
         {kLock, kFailure},
         {kOk},
         {B::kUpgradeFailed},
         true,
         false,
         false,
         true,
         false},
        // The run ends while the Exit question is open.
        {"SuccessDuringQuestionYes",
         {kClickExit},
         {{MessageBoxAnswer::kYes, {kSuccess}}},
         {B::kConfirmExit},
         true,
         true,
         false,
         true,
         true},
        {"SuccessDuringQuestionNo",
         {kClickExit},
         {{MessageBoxAnswer::kNo, {kSuccess}}},
         {B::kConfirmExit},
         false,
         false,
         false,
         true,
         true},
        {"FailureDuringQuestionYes",
         {kClickExit},
         {{MessageBoxAnswer::kYes, {kFailure}}, kOk},
         {B::kConfirmExit, B::kUpgradeFailed},
         true,
         false,
         false,
         true,
         false},
        {"FailureDuringQuestionNo",
         {kClickExit},
         {{MessageBoxAnswer::kNo, {kFailure}}, kOk},
         {B::kConfirmExit, B::kUpgradeFailed},
         true,
         false,
         false,
         true,
         false},
        // Installation begins while the question is open: Yes still ends the dialog.
        {"LockDuringQuestionYes",
         {kClickExit},
         {{MessageBoxAnswer::kYes, {kLock}}},
         {B::kConfirmExit},
         true,
         false,
         true,
         false,
         false},
    };
}

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class StateTest : public AppDirTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateTest, FollowsTheRunAndAnswersExit) {
    const StateCase& c = GetParam();
    // Refuses connections: the real worker fails in the background, unheard,
    // while the test plays the notifications itself.
    WriteIni(IniText("http://127.0.0.1:1", "a.txt,5,", kLoad, "t"));
    TestUpgradeDlg dlg(ModulePath());
    RecordingView& view = dlg.View();
    for (const Action& action : c.actions) {
        view.script.push_back([action](ViewEvents& events) { Perform(events, action); });
    }
    view.onBox = [&c](size_t index, ViewEvents& events) {
        // A box the case does not expect gets No, which changes least.
        if (index >= c.answers.size()) return MessageBoxAnswer::kNo;
        for (const Action& action : c.answers[index].whileOpen) Perform(events, action);
        return c.answers[index].answer;
    };

    const int result = dlg.DoModal();
    ASSERT_TRUE(view.shown);

    ASSERT_EQ(view.boxes.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
        SCOPED_TRACE(i);
        const bool confirm = c.boxes[i] == Box::kConfirmExit;
        EXPECT_EQ(view.boxes[i].text, confirm ? msg::kConfirmExit : msg::kUpgradeFailed);
        EXPECT_EQ(view.boxes[i].caption, confirm ? msg::kCaptionNotice : msg::kCaptionError);
        EXPECT_EQ(view.boxes[i].kind,
                  confirm ? MessageBoxKind::kQuestionYesNo : MessageBoxKind::kErrorOk);
    }
    EXPECT_EQ(result, c.ended ? 0 : RecordingView::kStillOpen);
    EXPECT_EQ(dlg.opened,
              c.opened ? std::vector<std::string>{AppDir() + kLoad} : std::vector<std::string>{});
    EXPECT_EQ(IniExists(), c.iniKept);
    EXPECT_EQ(view.exitEnabled, c.exitEnabled);
    EXPECT_EQ(view.status, c.succeededShown ? msg::kSucceeded : "");
}

INSTANTIATE_TEST_SUITE_P(Dialog, StateTest, ::testing::ValuesIn(StateCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDirTest, ProgressTakesTheValueCarried) {
    WriteIni(IniText("http://127.0.0.1:1", "a.txt,5,", kLoad, "t"));
    TestUpgradeDlg dlg(ModulePath());
    dlg.View().script.push_back([](ViewEvents& events) {
        for (intptr_t position : {1, 37, 100, 150}) Notify(events, kMsgProcess, position);
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.View().progress, (std::vector<int>{1, 37, 100, 150}));
}

// An empty "load" hands the program's directory itself to the shell.
TEST_F(AppDirTest, EmptyLoadOpensTheProgramDirectory) {
    WriteIni(IniText("http://127.0.0.1:1", "a.txt,5,", "", "t"));
    TestUpgradeDlg dlg(ModulePath());
    dlg.View().script = {
        [](ViewEvents& events) { Notify(events, kMsgFinish, 1); },
        [](ViewEvents& events) { events.WindowProc(kWmCommand, IDC_UPGRADE_EXIT, 0); }};
    EXPECT_EQ(dlg.DoModal(), 0);
    EXPECT_EQ(dlg.opened, std::vector<std::string>{AppDir()});
}

}  // namespace
