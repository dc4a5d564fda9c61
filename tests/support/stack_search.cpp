/*
 * Counts how often a byte pattern occurs in this process's stack mapping. It finds the mapping's
 * bounds in /proc/self/maps and reads the whole range through /proc/self/mem, so bytes below the
 * stack pointer are searched too.
 */
#include "stack_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace quenvale::testing {

std::size_t countOnStack(std::span<const std::uint8_t> pattern) {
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
        const ssize_t n = ::pread64(mem, bytes.data(), bytes.size(), static_cast<off64_t>(start));
        // A failed read leaves nothing to search for this mapping, so it adds no matches.
        bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        // Each match moves on by one byte only, so overlapping matches each count: "aa" in "aaa"
        // counts twice.
        for (auto it = bytes.begin();
             (it = std::search(it, bytes.end(), pattern.begin(), pattern.end())) != bytes.end(); ++it) {
            ++count;
        }
    }
    ::close(mem);
    return count;
}

}  // namespace quenvale::testing
