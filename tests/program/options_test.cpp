#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::banner;
using testing::frozenPassword;
using testing::heading;
using testing::runQuenvale;

TEST(Options, VersionIsTheVersionAlone) {
    for (const char* word : {"--version", "-V"}) {
        const auto r = runQuenvale({word}, "unread\n");
        EXPECT_EQ(r.out, "quenvale 0.1.0\n") << word;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Options, HelpNamesBothFormsTheKeysTheOptionsAndTheManual) {
    // "/?": what a Windows user types first.
    for (const char* word : {"--help", "-h", "/?"}) {
        const auto r = runQuenvale({word}, "my master password\ngithub.com\n\n");
        EXPECT_EQ(r.status, 0) << word;
        EXPECT_EQ(r.err, "");
        // No prompt: nothing of the dialogue, no banner.
        EXPECT_EQ(r.out.find("请输入"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Quenvalev"), std::string::npos);
        for (const char* part : {"quenvale ORIGIN-PASSWORD SCENE-CODE", "--copy", "-c", "--help", "-h",
                                 "--version", "-V", "Backspace", "Ctrl-C", "QUENVALE_CLEAR_SECONDS",
                                 "man quenvale", "d digits"}) {
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
        }
    }
    EXPECT_EQ(runQuenvale({"--help"}).out, runQuenvale({"-h"}).out);
}

// Two arguments are the master password and the scene code, whatever they
// look like; a near miss of an option is no option.
TEST(Options, OnlyTheExactWordsAloneAreOptions) {
    const auto two = runQuenvale({"--copy", "x"});
    EXPECT_EQ(two.out.find("请输入"), std::string::npos);
    EXPECT_EQ(two.out.rfind(banner + heading, 0), 0u) << two.out;
    // The same password as the dialogue derives from that master password.
    const auto asked = runQuenvale({}, "--copy\nx\n\n");
    ASSERT_GT(asked.out.size(), 17u);
    EXPECT_EQ(two.out, banner + heading + asked.out.substr(asked.out.size() - 17));

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--copyx"}, {"--Help"}, {"-v"}, {"copy"}, {"-c", "-h", "-V"}}) {
        const auto r = runQuenvale(args, "my master password\ngithub.com\n\n");
        EXPECT_NE(r.out.find(testing::originPrompt), std::string::npos) << args[0];
        EXPECT_EQ(r.out.substr(r.out.size() - 17), frozenPassword("typical") + "\n") << args[0];
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
}  // namespace quenvale
