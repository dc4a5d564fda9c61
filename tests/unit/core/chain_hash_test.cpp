#include "chain_hash.h"

#include <gtest/gtest.h>

#include "hmac_md5.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::bytesOf;
using testing::textOf;

TEST(ChainHash, KnownAnswers) {
    // Empty master password and empty scene code, a scene code over one
    // block, and both orders of the same two strings are among the rows.
    for (const auto& row : testing::readTable("chain_vectors.tsv")) {
        const std::string digest =
            textOf(chainHash(testing::fromHex(row[0]), testing::fromHex(row[1])));
        EXPECT_EQ(digest, row[2]) << row[0] << " / " << row[1];
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

TEST(ChainHash, HalvesAreTheTwoChainsOverTheHexText) {
    const auto origin = bytesOf("my master password");
    const auto scene = bytesOf("github.com");
    const HexDigest start = hmacMd5(origin, scene);
    const std::string a = textOf(hmacMd5(hmacMd5(start, bytesOf("xq")), bytesOf("jol")));
    const std::string b = textOf(hmacMd5(hmacMd5(start, bytesOf("brup")), bytesOf("wub")));
    EXPECT_EQ(textOf(chainHash(origin, scene)), a + b);
}

TEST(ChainHash, RolesAreNotSymmetric) {
    EXPECT_NE(chainHash(bytesOf("alpha"), bytesOf("beta")), chainHash(bytesOf("beta"), bytesOf("alpha")));
}

}  // namespace
}  // namespace quenvale
