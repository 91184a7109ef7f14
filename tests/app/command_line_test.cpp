// The upgrader's command line, in both platforms' spellings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line_info.h"

namespace {

const char* const kPosixPrefixes[] = {"--"};
const char* const kWindowsPrefixes[] = {"/", "-", "--"};
// The number is the length of the prefix array and has to change with it. The last value is true
// where the cases below expect upper and lower case to be accepted alike.
const SwitchSyntax kPosix{kPosixPrefixes, 1, false};
const SwitchSyntax kWindows{kWindowsPrefixes, 3, true};

// One command line and what parsing it must leave behind; `right` is the expected return value.
struct Case {
    const SwitchSyntax* syntax;
    std::vector<std::string> args;
    bool right;
    bool silent;
    std::string logFile;
    std::string badArgument;
};

// Runs a table of command lines under both syntaxes. The fields are compared for refused lines as
// well, because the silent flag and the wrong argument must be known even then. An empty argument
// is expected back as two quotation marks.
TEST(CommandLine, ReadsTheSwitchesAsThePlatformSpellsThem) {
    const Case cases[] = {
        {&kPosix, {}, true, false, "", ""},
        {&kPosix, {"--silent"}, true, true, "", ""},
        {&kPosix, {"--log", "/tmp/u.log", "--silent"}, true, true, "/tmp/u.log", ""},
        // POSIX switches are case-sensitive and take two dashes only.
        {&kPosix, {"--SILENT"}, false, false, "", "--SILENT"},
        {&kPosix, {"-silent"}, false, false, "", "-silent"},
        {&kPosix, {"/silent"}, false, false, "", "/silent"},
        {&kWindows, {"/silent"}, true, true, "", ""},
        {&kWindows, {"-Silent"}, true, true, "", ""},
        {&kWindows, {"--SILENT", "/LOG", "C:\\u.log"}, true, true, "C:\\u.log", ""},
        // The log switch needs its file, not an empty one.
        {&kWindows, {"/log"}, false, false, "", "/log"},
        {&kWindows, {"/log", ""}, false, false, "", "/log"},
        // Whatever is wrong, a silent switch anywhere is still known.
        {&kWindows, {"/bogus", "/silent"}, false, true, "", "/bogus"},
        {&kWindows, {"update.ini"}, false, false, "", "update.ini"},
        {&kWindows, {""}, false, false, "", "\"\""},
        {&kWindows, {"/silentx"}, false, false, "", "/silentx"},
    };
    for (const Case& c : cases) {
        std::string joined;
        // Brackets show where each argument ends, so {"/log", ""} appears as "[/log][]" in a
        // failure and the empty one stays visible.
        for (const std::string& arg : c.args) joined += "[" + arg + "]";
        SCOPED_TRACE(joined);
        // A new object for each case, so that no flag or text set by an earlier line can carry
        // over.
        CCommandLineInfo info;
        EXPECT_EQ(ParseUpgradeCommandLine(c.args, *c.syntax, &info), c.right);
        EXPECT_EQ(info.m_bSilent, c.silent);
        EXPECT_EQ(info.m_strLogFile, c.logFile);
        EXPECT_EQ(info.m_strBadArgument, c.badArgument);
        EXPECT_FALSE(info.m_bShowHelp);
    }
}

TEST(CommandLine, HelpIsAskedForAndTheUsageNamesEverySwitch) {
    CCommandLineInfo info;
    // Asking for help counts as a correct command line: the result is true, and the flag tells the
    // caller to show the usage.
    EXPECT_TRUE(ParseUpgradeCommandLine({"/?"}, kWindows, &info));
    EXPECT_TRUE(info.m_bShowHelp);
    EXPECT_TRUE(ParseUpgradeCommandLine({"--help"}, kPosix, &info));
    const std::string usage = UsageText(kWindows, "upgrade");
    // Only the presence of the switches with the '/' prefix is checked, so the wording around them
    // can change without touching this test.
    EXPECT_NE(usage.find("/silent"), std::string::npos);
    EXPECT_NE(usage.find("/log"), std::string::npos);
}

}  // namespace
