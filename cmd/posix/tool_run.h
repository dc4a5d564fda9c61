#pragma once

// Runs a helper program (a clipboard tool) the way a password may be given
// to one: no shell, no variables but those named, the text on its standard
// input, and a time limit.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quenvale/secret.h"

namespace quenvale {

// A tool that takes longer than this is given up: xclip and wl-copy
// return as soon as they own the selection.
inline constexpr int toolTimeLimitMs = 5000;

struct ToolRun {
    bool ok = false;     // it ended with status 0 (and gave no more than asked)
    std::string reason;  // when not: one line, naming the tool, never the text
};

// Runs `command` (an absolute path, then the arguments) with `environment`
// (NAME=value) as all its variables, in a process group of its own with
// the default signals, `input` on its standard input and its errors
// dropped. Its standard output goes to `output` when given (at most
// `limit` bytes; more makes the run fail), else to /dev/null. Stopped,
// with all that it started in its group, after toolTimeLimitMs. `name`
// names it in the reason.
ToolRun runTool(std::string_view name, const std::vector<std::string>& command,
                const std::vector<std::string>& environment, std::span<const std::uint8_t> input,
                Secret* output, std::size_t limit);

}  // namespace quenvale
