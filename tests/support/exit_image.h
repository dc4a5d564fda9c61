#pragma once

// Runs the built quenvale program under ptrace, stops it at the start of
// its exit_group (the last moment its memory exists), and on request at its
// waits for input and at its writes, and copies what an attacker with a
// memory image would see: every writable mapping, and the saved register
// state.

#include <cstdint>
#include <string>
#include <vector>

namespace quenvale::testing {

// Said with every refusal: the program makes itself undumpable, so that
// only root (CAP_SYS_PTRACE) traces it or reads its memory.
inline constexpr const char* imageNeedsRoot = " (memory images need root: the program is not dumpable)";

struct ImageRegion {
    std::string name;  // the mapping's line in /proc/PID/maps, or "[registers]"
    std::vector<std::uint8_t> bytes;
    bool locked = false;  // kept out of swap (mlock): "lo" in its VmFlags in /proc/PID/smaps
};

// An image taken while the program ran on.
struct WaitImage {
    // "read": it was about to wait for input, with all that it was given
    // read; or "write: " and the bytes that it was about to write.
    std::string at;
    std::vector<ImageRegion> regions;
};

struct ExitImage {
    // Empty when the image was taken; otherwise why it could not be (ptrace
    // refused, /proc/PID/mem unreadable), for a skip message.
    std::string refused;
    std::vector<ImageRegion> regions;
    std::vector<std::string> unreadable;  // writable mappings that could not be read
    std::string out;                      // what the program wrote on stdout
    int status = -1;                      // exit status, or 128 + signal number
    std::vector<WaitImage> waits;         // in the order taken (runToImages, and the forked ones)
    // The processes that the program forked, in the order they were made
    // (runFollowingForks only), with their images.
    std::vector<ExitImage> forked;
};

// Runs quenvale with `args` (not counting its name) and `input` on its
// standard input. The test wrapper (QUENVALE_TEST_WRAPPER) is not used: the
// image must be the program's own.
ExitImage runToExitImage(const std::vector<std::string>& args, const std::string& input);

// As runToExitImage, but the input is given in parts, each only once the
// program is about to wait for input with all the parts before it read (the
// end of input after the last), and an image is also taken at each such
// wait and at the start of each write to standard output: the moments that
// a person's slow typing or a blocked terminal (Ctrl-S, a full pipe) make
// long.
ExitImage runToImages(const std::vector<std::string>& args, const std::vector<std::string>& inputParts);

// As runToExitImage, but the processes that the program forks are followed
// too, to their own ends (the clear that a copy leaves behind, which
// outlives the run, included; not the programs they start): each one's
// image at its exit_group, and at the start of each system call of its
// that reads or waits (read, poll, ppoll, wait4), with "read", "poll" and
// so on as the wait's `at`. On x86-64 only.
ExitImage runFollowingForks(const std::vector<std::string>& args, const std::string& input);

}  // namespace quenvale::testing
