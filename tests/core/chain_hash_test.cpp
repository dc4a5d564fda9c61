#include "chain_hash.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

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

// One link built with OpenSSL's HMAC: the hexadecimal text of the digest.
std::string opensslLink(const std::string& message, const std::string& key) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_NE(HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()),
                   bytesOf(message).data(), message.size(), out, &size),
              nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += digits[out[i] >> 4];
        text += digits[out[i] & 15];
    }
    return text;
}

TEST(ChainHash, MatchesTheChainsBuiltFromOpensslHmac) {
    // Empty strings, master passwords on both sides of one inner block and
    // over several, scene codes over one block.
    const std::string block(64, 'k');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"my master password", "github.com"},
        {std::string(55, 'm'), "scene"},
        {std::string(56, 'm'), "scene"},
        {std::string(200, 'm'), "scene"},
        {"origin", block},
        {"origin", block + "k"},
        {std::string(130, 'o'), std::string(300, 's')},
    };
    for (const auto& [origin, scene] : cases) {
        const std::string start = opensslLink(origin, scene);
        const std::string a = opensslLink(opensslLink(start, "xq"), "jol");
        const std::string b = opensslLink(opensslLink(start, "brup"), "wub");
        EXPECT_EQ(textOf(chainHash(bytesOf(origin), bytesOf(scene))), a + b)
            << origin.size() << " / " << scene.size();
    }
}

TEST(ChainHash, RolesAreNotSymmetric) {
    EXPECT_NE(chainHash(bytesOf("alpha"), bytesOf("beta")), chainHash(bytesOf("beta"), bytesOf("alpha")));
}

}  // namespace
}  // namespace quenvale
