#include "hardening.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quenvale {
namespace {

TEST(ScrubArguments, NoByteOfTheArgumentsRemainsAndTheNameIsIntact) {
    // One contiguous block, as the kernel lays out argv: "name\0pw\0scene\0".
    std::string block("quenvale\0my master password\0github.com\0", 39);
    std::vector<char*> argv = {&block[0], &block[9], &block[28], nullptr};

    scrubArguments({argv.data() + 1, 2});

    EXPECT_STREQ(argv[0], "quenvale");
    EXPECT_EQ(block.substr(0, 9), std::string("quenvale\0", 9));
    EXPECT_EQ(block.substr(9), std::string(30, '\0'));
    EXPECT_STREQ(argv[1], "");
    EXPECT_STREQ(argv[2], "");
}

TEST(ForbidMemoryDumps, NoCoreAndNotDumpable) {
    // In a child, so that the test process itself stays debuggable.
    const pid_t pid = fork();
    if (pid == 0) {
        forbidMemoryDumps();
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        _exit(prctl(PR_GET_DUMPABLE) == 0 && core.rlim_cur == 0 ? 0 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace quenvale
