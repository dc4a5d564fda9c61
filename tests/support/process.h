#pragma once

// Runs the built quenvale program as a child process and collects what it
// writes.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace quenvale::testing {

// Reads `fd` to its end into `into`.
void readAll(int fd, std::string& into);

// The argument vector for execv over `words`, which must outlive it.
std::vector<char*> argvOf(std::vector<std::string>& words);

// The words that start the built program: in a cross build the emulator
// (qemu-user, as no binfmt handler is registered), then the program.
std::vector<std::string> programWords();

// Whether the program runs under the cross build's emulator, whose process
// then holds the program's memory inside its own.
bool runsEmulated();

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number
};

enum class Stdout { Pipe, Closed, BrokenPipe };

// Runs quenvale with `args` (not counting its name), feeding `input` on its
// standard input, which is then closed.
RunResult runQuenvale(const std::vector<std::string>& args, const std::string& input = "",
                      Stdout stdoutMode = Stdout::Pipe);

// Runs quenvale with `args` and no input, its standard output a pipe that
// is full but for `roomLeft` bytes, so that the first write that does not
// fit there blocks the program. Once it has written those bytes and sleeps
// in the next write, `whileHeld` is called with its process id; then the
// pipe is read and the run ends. `out` holds only what the program wrote.
// Fails the calling test if the program is not held within a minute.
RunResult runQuenvaleHeld(const std::vector<std::string>& args, std::size_t roomLeft,
                          const std::function<void(pid_t)>& whileHeld);

// Runs `body` in a child process of the test, for code that must not change
// the test's own process (its signals, its standard streams) or that could
// hang. While it runs, `whileRunning` is called with its process id, if
// given. A stopped child is continued at once, as its shell would. Returns
// what `body` returned, or 128 plus the number of the signal that ended the
// child; -1 if it had not ended within `timeoutMs`, and it is then killed.
int statusOfChild(const std::function<int()>& body, const std::function<void(pid_t)>& whileRunning = nullptr,
                  int timeoutMs = 10000);

// Waits until the process `pid` sleeps (in a read or write that cannot go
// on); false if it does not within `timeoutMs`.
bool waitUntilAsleep(pid_t pid, int timeoutMs = 10000);

// Whether QUENVALE_TEST_WRAPPER runs the program under another tool, whose
// process then stands where the program's would.
bool runsUnderWrapper();

}  // namespace quenvale::testing
