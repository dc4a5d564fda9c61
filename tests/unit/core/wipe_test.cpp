#include <gtest/gtest.h>

#include <array>

#include "quenvale/secret.h"
#include "stack_search.h"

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

TEST(WipeStack, ClearsWhatADeeperCallLeft) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps frames apart from the stack";
#endif
    leaveMarker();
    ASSERT_GT(testing::countOnStack(marker), 0u) << "the fixture left nothing to clear";
    leaveMarker();
    wipeStack();
    EXPECT_EQ(testing::countOnStack(marker), 0u);
}

}  // namespace
}  // namespace quenvale
