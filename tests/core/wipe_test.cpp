#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "quenvale/secret.h"

namespace quenvale {
namespace {

// A marker that no live data holds: the deeper call writes it, the search
// reads it from read-only data.
constexpr std::array<std::uint8_t, 16> marker = {0x9e, 0x37, 0x79, 0xb9, 0x7f, 0x4a, 0x7c, 0x15,
                                                 0xf3, 0x9c, 0xc0, 0x60, 0x5c, 0xed, 0xc8, 0x34};

// Leaves the marker all over its frame, as a derivation leaves its digests.
[[gnu::noinline]] void leaveMarker() {
    std::array<std::uint8_t, 4096> area;
    for (std::size_t i = 0; i < area.size(); ++i) area[i] = marker[i % marker.size()];
    asm volatile("" : : "r"(area.data()) : "memory");
}

// How often the marker is in this thread's stack mapping, read through
// /proc/self/mem, so that the dead frames are read as data.
std::size_t markersOnStack() {
    std::ifstream maps("/proc/self/maps");
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    std::size_t count = 0;
    for (std::string line; std::getline(maps, line);) {
        if (!line.ends_with("[stack]")) continue;
        const std::size_t dash = line.find('-');
        const auto start = std::stoull(line.substr(0, dash), nullptr, 16);
        const auto end = std::stoull(line.substr(dash + 1), nullptr, 16);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end - start));
        // The stack is above 2 GiB on 32-bit Linux too: past a 32-bit off_t.
        EXPECT_EQ(::pread64(mem, bytes.data(), bytes.size(), static_cast<off64_t>(start)),
                  static_cast<ssize_t>(bytes.size()));
        for (auto it = bytes.begin();
             (it = std::search(it, bytes.end(), marker.begin(), marker.end())) != bytes.end(); ++it) {
            ++count;
        }
    }
    ::close(mem);
    return count;
}

TEST(WipeStack, ClearsWhatADeeperCallLeft) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps frames apart from the stack";
#endif
    leaveMarker();
    ASSERT_GT(markersOnStack(), 0u) << "the fixture left nothing to clear";
    leaveMarker();
    wipeStack();
    EXPECT_EQ(markersOnStack(), 0u);
}

}  // namespace
}  // namespace quenvale
