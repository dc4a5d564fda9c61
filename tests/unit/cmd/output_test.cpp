// The standard output's byte sink, written through with write(2).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "process.h"
#include "standard_output.h"
#include "transcript.h"

namespace quenvale {
namespace {

int handledNotice = -1;

// As the terminal's handlers are: without SA_RESTART, so that the signal
// interrupts the write in progress. It says that it ran.
void noteHandled(int) {
    const char byte = 'h';
    (void)!::write(handledNotice, &byte, 1);
}

// Fills the pipe written through `fd` until not one more byte fits, leaving
// it non-blocking; returns how many bytes went in.
std::size_t fill(int fd) {
    fcntl(fd, F_SETFL, O_NONBLOCK);
    const std::string page(4096, 'f');
    std::size_t filled = 0;
    for (std::size_t size : {page.size(), std::size_t{1}}) {
        for (ssize_t n; (n = ::write(fd, page.data(), size)) > 0;) filled += static_cast<std::size_t>(n);
    }
    return filled;
}

// A write held up (a full pipe, a terminal stopped with Ctrl-S) and
// interrupted by a handled signal goes on once there is room: nothing of the
// prompt is lost.
TEST(StandardOutput, AnInterruptedWriteGoesOnUntilAllIsWritten) {
    int out[2], notice[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(notice), 0);
    const std::size_t filled = fill(out[1]);
    fcntl(out[1], F_SETFL, 0);

    const std::string& text = testing::originPrompt;
    std::string written;
    const int status = testing::statusOfChild(
        [&] {
            dup2(out[1], STDOUT_FILENO);
            handledNotice = notice[1];
            struct sigaction handled = {};
            handled.sa_handler = noteHandled;
            sigemptyset(&handled.sa_mask);
            sigaction(SIGUSR1, &handled, nullptr);
            standardOutput()->write(text);
            return 0;
        },
        [&](pid_t pid) {
            ::close(out[1]);
            ::close(notice[1]);
            ASSERT_TRUE(testing::waitUntilAsleep(pid)) << "the write was not held";
            kill(pid, SIGUSR1);
            char byte;
            ASSERT_EQ(::read(notice[0], &byte, 1), 1);
            testing::readAll(out[0], written);
        });
    ::close(out[0]);
    ::close(notice[0]);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(written.size(), filled + text.size());
    EXPECT_EQ(written.substr(filled), text);
}

// A standard output left non-blocking (by another program sharing the
// terminal or the pipe) that is full waits for room: a dropped write would
// lose the password and still end with status 0.
TEST(StandardOutput, AFullNonBlockingOutputIsWaitedFor) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const std::size_t filled = fill(out[1]);

    const std::string& text = testing::originPrompt;
    std::string written;
    const int status = testing::statusOfChild(
        [&] {
            dup2(out[1], STDOUT_FILENO);
            standardOutput()->write(text);
            return 0;
        },
        [&](pid_t pid) {
            ::close(out[1]);
            ASSERT_TRUE(testing::waitUntilAsleep(pid)) << "the write did not wait for room";
            testing::readAll(out[0], written);
        });
    ::close(out[0]);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(written.size(), filled + text.size());
    EXPECT_EQ(written.substr(filled), text);
}

}  // namespace
}  // namespace quenvale
