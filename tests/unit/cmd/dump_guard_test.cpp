#include "dump_guard.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quenvale {
namespace {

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
