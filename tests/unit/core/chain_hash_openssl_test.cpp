#include "chain_hash.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <utility>
#include <vector>

#include "vectors.h"

namespace quenvale {
namespace {

using testing::bytesOf;
using testing::textOf;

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

}  // namespace
}  // namespace quenvale
