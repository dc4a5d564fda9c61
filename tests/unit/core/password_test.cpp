/*
 * Tests Password, built from origin and scene bytes and four flags for digits, lower-case,
 * upper-case and punctuation. It checks frozen answers from a table, and 2000 random inputs that
 * must give 16 characters only from the chosen classes, the same on a second derivation. It also
 * checks that choosing no class throws.
 */
#include "quenvale/password.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "vectors.h"

namespace quenvale {
namespace {

using testing::Bytes;
using testing::textOf;

struct Choice {
    bool digit, lower, upper, punct;
};

Choice choiceOf(const std::string& letters) {
    auto has = [&](char c) { return letters.find(c) != std::string::npos; };
    // A letter picks its class wherever it appears, so "dlu" gives digits, lower and upper but no
    // punctuation.
    return {has('d'), has('l'), has('u'), has('p')};
}

std::string derive(const Bytes& origin, const Bytes& scene, Choice c) {
    return textOf(Password(origin, scene, c.digit, c.lower, c.upper, c.punct).bytes());
}

// Written out here rather than taken from the code under test.
std::string allowedCharacters(Choice c) {
    std::string set;
    if (c.digit) set += "0123456789";
    if (c.lower) set += "abcdefghijklmnopqrstuvwxyz";
    if (c.upper) set += "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (c.punct) set += "~!@#$%^&*():;,.?";
    return set;
}

TEST(Password, FrozenKnownAnswers) {
    const auto rows = testing::readTable("password_vectors.tsv");
    for (const auto& row : rows) {
        ASSERT_GE(row.size(), 4u);
        // A fifth column, when present, is only a label printed on failure.
        EXPECT_EQ(derive(testing::fromHex(row[0]), testing::fromHex(row[1]), choiceOf(row[2])), row[3])
            << (row.size() > 4 ? row[4] : "") << ": " << row[0] << " / " << row[1] << " / " << row[2];
    }
}

TEST(Password, RandomInputsKeepTheInvariants) {
    std::mt19937 gen(1321);
    for (int i = 0; i < 2000; ++i) {
        Bytes origin(gen() % 80), scene(gen() % 80);
        for (auto& b : origin) b = static_cast<std::uint8_t>(gen());
        for (auto& b : scene) b = static_cast<std::uint8_t>(gen());
        // 1 + gen() % 15 lies in 1 to 15, so at least one flag is set; mask 10 (binary 1010) picks
        // lower-case and punctuation.
        const auto mask = static_cast<unsigned>(1 + gen() % 15);
        const Choice c = {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0};

        const std::string password = derive(origin, scene, c);
        ASSERT_EQ(password.size(), 16u);
        EXPECT_EQ(password.find_first_not_of(allowedCharacters(c)), std::string::npos)
            << password << " mask " << mask;
        EXPECT_EQ(derive(origin, scene, c), password);
    }
}

TEST(Password, NoClassChosenIsRefused) {
    EXPECT_THROW(Password({}, {}, false, false, false, false), std::invalid_argument);
}

}  // namespace
}  // namespace quenvale
