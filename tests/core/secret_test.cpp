/*
 * Tests Secret and the wipe helpers from quenvale/secret.h. Besides the contents, the tests look
 * at the storage pointer from data(). After clear that storage must hold zeros. After a move the
 * target must own the very same storage, while the source is left empty with a null pointer. wipe
 * and WipeGuard are checked on plain arrays, the guard by letting its scope end.
 */
#include "quenvale/secret.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace quenvale {
namespace {

// Copies the bytes into a vector so that gtest can compare and print them.
std::vector<std::uint8_t> contents(const Secret& s) { return {s.bytes().begin(), s.bytes().end()}; }

TEST(Secret, GrowsKeepsBytesAndErases) {
    Secret s;
    for (int i = 0; i < 200; ++i) {
        // The cast stores 0 to 199, so each byte equals its index, as the loop below expects.
        s.push_back(static_cast<std::uint8_t>(i));
    }
    ASSERT_EQ(s.size(), 200u);
    for (std::size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(s[i], static_cast<std::uint8_t>(i));
    }
    s.pop_back();
    EXPECT_EQ(s.size(), 199u);
    EXPECT_EQ(s[198], 198);
    s.clear();
    EXPECT_TRUE(s.empty());
}

TEST(Secret, ClearZeroesTheStorage) {
    Secret s(std::array<std::uint8_t, 5>{1, 2, 3, 4, 5});
    // The pointer is taken before clear, so the bytes are read where they lay.
    const std::uint8_t* storage = s.data();
    s.clear();
    // The storage is still owned by `s`, so reading it is defined.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(storage[i], 0) << i;
    }
}

TEST(Secret, MoveLeavesNothingInTheSource) {
    Secret source(std::array<std::uint8_t, 3>{'p', 'w', '!'});
    const std::uint8_t* storage = source.data();
    Secret target(std::move(source));
    // Equal pointers show that the move handed over the buffer itself rather than copying the
    // bytes.
    EXPECT_EQ(target.data(), storage);
    EXPECT_EQ(contents(target), (std::vector<std::uint8_t>{'p', 'w', '!'}));
    EXPECT_EQ(source.size(), 0u);          // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.data(), nullptr);     // NOLINT(bugprone-use-after-move)

    Secret other(std::array<std::uint8_t, 1>{'x'});
    // Move assignment onto a Secret that already holds a byte must take the moved contents and
    // leave target with a null pointer.
    other = std::move(target);
    EXPECT_EQ(contents(other), (std::vector<std::uint8_t>{'p', 'w', '!'}));
    EXPECT_EQ(target.data(), nullptr);     // NOLINT(bugprone-use-after-move)
}

TEST(Wipe, ZeroesEveryByte) {
    std::array<std::uint8_t, 7> buffer = {9, 9, 9, 9, 9, 9, 9};
    wipe(buffer);
    for (std::uint8_t b : buffer) {
        EXPECT_EQ(b, 0);
    }
    {
        std::array<std::uint8_t, 3> guarded = {1, 2, 3};
        std::uint8_t* p = guarded.data();
        {
            WipeGuard guard(guarded);
        }
        // The OR of the three bytes is zero only if all three are zero. The array outlives the
        // guard, so the read is valid.
        EXPECT_EQ(p[0] | p[1] | p[2], 0);
    }
}

}  // namespace
}  // namespace quenvale
