#pragma once

// Runs the built quenvale program as a child process and collects what it
// writes.

#include <string>
#include <vector>

namespace quenvale::testing {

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

}  // namespace quenvale::testing
