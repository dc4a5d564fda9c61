#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "process.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::banner;
using testing::frozenPassword;
using testing::heading;
using testing::runQuenvale;

TEST(Program, TwoArgumentsPrintExactlyThreeLines) {
    const auto r = runQuenvale({"my master password", "github.com"});
    EXPECT_EQ(r.out, banner + heading + frozenPassword("typical") + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(Program, EmptySecondArgumentIsAnEmptySceneCode) {
    const auto r = runQuenvale({"my master password", ""});
    EXPECT_EQ(r.out, banner + heading + frozenPassword("empty scene code") + "\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Program, ArgumentBytesAreTakenUnchanged) {
    const auto r = runQuenvale({"\xff\xfe\x80pass", "\xc3\x28scene"});
    EXPECT_EQ(r.out, banner + heading + frozenPassword("invalid UTF-8 bytes") + "\n");
    const auto spaced = runQuenvale({"with  spaces\t and tab", "a b"});
    EXPECT_EQ(spaced.out, banner + heading + frozenPassword("white space inside") + "\n");
}

TEST(Program, AFailedOutputDoesNotChangeTheStatus) {
    for (auto mode : {testing::Stdout::Closed, testing::Stdout::BrokenPipe}) {
        const auto r = runQuenvale({"my master password", "github.com"}, "", mode);
        EXPECT_EQ(r.status, 0) << static_cast<int>(mode);
        EXPECT_EQ(r.err, "");
    }
}

// The arguments are in the process list from the start; once the program
// has copied them, it overwrites them. Held in the write that follows the
// banner, it must show neither argument, whatever else it does before.
TEST(Program, ArgumentsAreGoneFromTheProcessListAfterTheBanner) {
    if (testing::runsUnderWrapper()) {
        GTEST_SKIP() << "under a wrapper the process list shows the wrapper's own copy of the "
                        "arguments, which the program cannot reach";
    }
    if (testing::runsEmulated()) {
        GTEST_SKIP() << "under qemu-user the process list shows the emulator's own arguments; the "
                        "program overwrites only the copy qemu made for it";
    }
    const std::vector<std::string> args = {"my master password", "github.com"};
    std::string cmdline;
    const auto r = testing::runQuenvaleHeld(args, banner.size(), [&](pid_t pid) {
        const int fd = ::open(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), O_RDONLY);
        char buf[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) {
            cmdline.append(buf, static_cast<std::size_t>(n));
        }
        if (fd >= 0) ::close(fd);
    });

    // The program's name stays, so this is the running program.
    const std::string name = std::string(QUENVALE_BINARY) + '\0';
    ASSERT_EQ(cmdline.substr(0, name.size()), name);
    std::size_t at = name.size();
    for (const std::string& arg : args) {
        // Byte by byte where the argument was: no part of it may remain.
        std::string left;
        for (std::size_t i = 0; i < arg.size() && at + i < cmdline.size(); ++i) {
            if (cmdline[at + i] == arg[i]) left += arg[i];
        }
        EXPECT_EQ(left, "") << "left in place of \"" << arg << "\"";
        at += arg.size() + 1;
    }
    EXPECT_EQ(r.out, banner + heading + frozenPassword("typical") + "\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace quenvale
