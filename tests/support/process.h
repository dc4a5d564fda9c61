#pragma once

// Starts child processes of the test, the built quenvale program above all,
// and collects what they write.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace quenvale::testing {

// Reads `fd` to its end into `into`.
void readAll(int fd, std::string& into);

// Writes the `size` bytes at `data` to `fd`, through interruptions; stops
// at an error.
void writeAll(int fd, const void* data, std::size_t size);

// Reads exactly `size` bytes from `fd` into `data`, through interruptions;
// false if its end or an error comes first.
bool readExactly(int fd, void* data, std::size_t size);

// The argument vector for execv over `words`, which must outlive it.
std::vector<char*> argvOf(std::vector<std::string>& words);

// What a child's standard stream is: a descriptor of the test's own to take
// its place, or one of these.
inline constexpr int nullStream = -1;  // /dev/null
inline constexpr int sameStream = -2;  // the test's own stream, kept

struct ChildStreams {
    int in = sameStream;
    int out = sameStream;
    int err = sameStream;
    // If not -1, a descriptor of the test's that the child gets as its 3
    // (a server's "ready" pipe).
    int third = -1;
};

// Starts `words` (a program, with a slash in its name or found on PATH, and
// its arguments) in a child process of the test. In the child: its standard
// streams as `streams` says, the default SIGPIPE (as from a shell), then
// `inChild` if given (its session, its limits, a tracer: what the test
// needs of the child), then every other descriptor closed, so that no pipe
// of the test's stays open in the program, and the program. A child that
// cannot start the program ends with status 127. Returns its process id, or
// -1 if there is no child.
pid_t startChild(std::vector<std::string> words, const ChildStreams& streams = {},
                 const std::function<void()>& inChild = nullptr);

// Waits for the child `pid` to end: its exit status, or 128 plus the number
// of the signal that ended it.
int waitForChild(pid_t pid);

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
