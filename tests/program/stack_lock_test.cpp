// Every stack page that a run writes may not be swapped out, with room to
// spare below the deepest.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "exit_image.h"

namespace quenvale {
namespace {

// The address range of an image's region, from its line in /proc/PID/maps.
std::pair<unsigned long long, unsigned long long> rangeOf(const testing::ImageRegion& region) {
    const std::size_t dash = region.name.find('-');
    return {std::stoull(region.name.substr(0, dash), nullptr, 16),
            std::stoull(region.name.substr(dash + 1), nullptr, 16)};
}

// What is wrong with the stack's lock in an image at exit: every page from
// the top of the stack down to the deepest one that the run wrote (where a
// byte is not zero: the wipe of the dead frames leaves the return addresses
// of its own calls below it) must be locked, and so must the page below
// that, where a signal taken at the deepest point would write its frame:
// every register, the vector ones too, a few KiB with AVX-512. The stack is
// the [stack] mapping and those right below it, into which a lock of its
// upper part splits it.
std::vector<std::string> stackLockFaults(const std::vector<testing::ImageRegion>& regions) {
    const auto page = static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
    std::vector<const testing::ImageRegion*> stack;
    for (const auto& region : regions) {
        if (region.name.ends_with("[stack]")) stack.push_back(&region);
    }
    if (stack.size() != 1) return {"no single [stack] mapping in the image"};
    for (bool grown = true; grown;) {
        grown = false;
        for (const auto& region : regions) {
            if (region.name != "[registers]" && rangeOf(region).second == rangeOf(*stack.back()).first) {
                stack.push_back(&region);
                grown = true;
            }
        }
    }
    const unsigned long long top = rangeOf(*stack.front()).second;
    const unsigned long long bottom = rangeOf(*stack.back()).first;
    std::vector<bool> locked;  // per page, from the bottom
    std::vector<bool> written;
    for (auto r = stack.rbegin(); r != stack.rend(); ++r) {
        const auto [start, end] = rangeOf(**r);
        if ((*r)->bytes.size() != end - start) return {"the stack's mapping " + (*r)->name + " was not read whole"};
        for (unsigned long long at = start; at < end; at += page) {
            locked.push_back((*r)->locked);
            const auto from = (*r)->bytes.begin() + static_cast<std::ptrdiff_t>(at - start);
            written.push_back(std::any_of(from, from + static_cast<std::ptrdiff_t>(page),
                                          [](std::uint8_t b) { return b != 0; }));
        }
    }
    const auto deepest = std::find(written.begin(), written.end(), true);
    if (deepest == written.end()) return {"nothing written on the stack"};
    const auto first = static_cast<std::size_t>(deepest - written.begin());
    const auto kib = [&](std::size_t i) { return std::to_string((top - bottom) / 1024 - i * page / 1024) + " KiB"; };
    std::vector<std::string> faults;
    if (first == 0) {
        faults.push_back("the deepest page written, " + kib(0) + " below the top, is the stack mapping's last: no room below it");
    }
    for (std::size_t i = first == 0 ? 0 : first - 1; i < locked.size(); ++i) {
        if (!locked[i]) {
            faults.push_back("the page " + kib(i) + " below the stack's top is not locked (" +
                             (i < first ? "the room below the deepest page written, " + kib(first)
                                        : std::string(written[i] ? "written" : "between written pages")) +
                             ")");
        }
    }
    return faults;
}

TEST(MemoryLock, StackIsLockedFromBelowTheDeepestPageTheRunWritesUpToItsTop) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps frames apart from the stack and turns the locks into no-ops";
#endif
    const std::string master = "Lk7#qW2@zX9!mN4$";
    const std::string scene = "vault.example.net:7431";
    for (const bool dialogue : {false, true}) {
        SCOPED_TRACE(dialogue ? "the dialogue from a pipe" : "two arguments");
        const testing::ExitImage image = dialogue ? testing::runToExitImage({}, master + "\n" + scene + "\n\n")
                                                  : testing::runToExitImage({master, scene}, "");
        if (!image.refused.empty()) GTEST_SKIP() << "no memory image: " << image.refused;
        ASSERT_EQ(image.status, 0) << image.out;
        for (const std::string& fault : stackLockFaults(image.regions)) ADD_FAILURE() << fault;
    }
}

}  // namespace
}  // namespace quenvale
