#pragma once

// Runs the built quenvale program under ptrace, stops it at the start of
// its exit_group (the last moment its memory exists) and copies what an
// attacker with a memory image would see: every writable mapping, and the
// saved register state.

#include <cstdint>
#include <string>
#include <vector>

namespace quenvale::testing {

struct ImageRegion {
    std::string name;  // the mapping's line in /proc/PID/maps, or "[registers]"
    std::vector<std::uint8_t> bytes;
};

struct ExitImage {
    // Empty when the image was taken; otherwise why it could not be (ptrace
    // refused, /proc/PID/mem unreadable), for a skip message.
    std::string refused;
    std::vector<ImageRegion> regions;
    std::vector<std::string> unreadable;  // writable mappings that could not be read
    std::string out;                      // what the program wrote on stdout
    int status = -1;                      // exit status, or 128 + signal number
};

// Runs quenvale with `args` (not counting its name) and `input` on its
// standard input. The test wrapper (QUENVALE_TEST_WRAPPER) is not used: the
// image must be the program's own.
ExitImage runToExitImage(const std::vector<std::string>& args, const std::string& input);

}  // namespace quenvale::testing
