// The start on Windows, where a junction on the way into the installation's
// folder would lead the recovery outside: the folder is set aside, and nothing
// behind the junction is touched. The links come from planted_links.sh.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "download/start_recovery.h"
#include "platform/install_files.h"
#include "support/test_files.h"

namespace {

// Where planted_links.sh put "outside" and the installation directories
// "app-0", "app-1", each with a link to "outside" on the way.
std::string g_planted;

struct PlantedCase {
    const char* linkAt;  // below the installation directory
    const char* journal;
};

const PlantedCase kCases[] = {
    // The folder of old copies is a link, and the installation committed.
    {".upgrade-install\\old", "upgrade-journal 1\nstate committed\nitem old x.dll\nend\n"},
    // A directory of an item is a link, and the installation had not committed.
    {"sub", "upgrade-journal 1\nstate swapping\nitem new sub\\y.dll\nend\n"},
};

TEST(PlantedLinkTest, TheFolderGoesAsideAndNothingBehindTheLinkIsTouched) {
    ASSERT_FALSE(g_planted.empty()) << "run through planted_links.sh";
    for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const PlantedCase& c = kCases[i];
        SCOPED_TRACE(c.journal);
        const std::string app = g_planted + "\\app-" + std::to_string(i) + "\\";
        EXPECT_EQ(KindOfPath((app + c.linkAt).c_str()), PathKind::kFile);
        ASSERT_TRUE(WriteFile(app + "x.dll", "installed"));
        ASSERT_TRUE(WriteFile(app + ".upgrade-install\\journal", c.journal));

        RecoverAtStart(app.c_str());

        EXPECT_EQ(ReadFile(g_planted + "\\outside\\x.dll"), "outside");
        EXPECT_EQ(ReadFile(g_planted + "\\outside\\y.dll"), "outside too");
        EXPECT_EQ(ReadFile(app + "x.dll"), "installed");
        EXPECT_EQ(KindOfPath((app + ".upgrade-install").c_str()), PathKind::kMissing);
        bool setAside = false;
        for (const std::string& name : EntriesIn(app)) {
            setAside = setAside || name.rfind(".upgrade-aside-", 0) == 0;
        }
        EXPECT_TRUE(setAside);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    constexpr char kFlag[] = "--planted=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0)
            g_planted = argv[i] + sizeof kFlag - 1;
    }
    return RUN_ALL_TESTS();
}
