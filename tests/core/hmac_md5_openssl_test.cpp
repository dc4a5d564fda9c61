/*
 * Checks hmacMd5 against OpenSSL's HMAC with MD5 on 300 pseudo-random key and message pairs by
 * comparing hex text, so any divergence in key padding or hashing shows up with its sizes.
 */
#include "hmac_md5.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <random>

#include "vectors.h"

namespace quenvale {
namespace {

using testing::Bytes;

TEST(HmacMd5, RandomKeysAndMessagesMatchOpenssl) {
    std::mt19937 gen(2104);
    for (int i = 0; i < 300; ++i) {
        // Key lengths on both sides of the 64-byte block, empty included.
        Bytes key(gen() % 150), message(gen() % 300);
        for (auto& b : key) b = static_cast<std::uint8_t>(gen());
        for (auto& b : message) b = static_cast<std::uint8_t>(gen());
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        // A null return means out was never filled, so the test stops here instead of comparing
        // garbage.
        ASSERT_NE(HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), message.data(),
                       message.size(), out, &size),
                  nullptr);
        Md5Digest expected{};
        // Only the first md5DigestSize bytes of out are copied; size itself is never checked.
        std::copy_n(out, md5DigestSize, expected.begin());
        EXPECT_EQ(hmacMd5(message, key), toHex(expected)) << key.size() << " " << message.size();
    }
}

}  // namespace
}  // namespace quenvale
