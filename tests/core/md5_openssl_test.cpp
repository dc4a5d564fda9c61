/*
 * Checks the project's one-shot md5 against OpenSSL's EVP MD5, used as an independent oracle. Each
 * message comes from patterned, which fills a buffer from a Mersenne Twister seeded per case, so
 * any failing input can be reproduced from its seed. Both digests are compared as hex text, so a
 * mismatch prints readable values.
 */
#include "md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

#include "hmac_md5.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::Bytes;

std::string hex(const Md5Digest& d) { return testing::textOf(toHex(d)); }

// OpenSSL serves only as an independent oracle here.
std::string opensslMd5(const Bytes& message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(message.data(), message.size(), out, &size, EVP_md5(), nullptr), 1);
    Md5Digest d{};
    // Only the first md5DigestSize bytes are used; EVP_MAX_MD_SIZE is just a buffer large enough
    // for any digest.
    std::copy_n(out, md5DigestSize, d.begin());
    return hex(d);
}

Bytes patterned(std::size_t size, std::uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(gen());
    }
    return bytes;
}

TEST(Md5, LengthsAroundThePaddingBoundariesMatchOpenssl) {
    // For MD5, 55 is the longest message whose 0x80 byte and 8-byte length still fit one 64-byte
    // block (55 + 1 + 8 = 64). 56 to 63 need a second block, and 119/120 repeat that edge one
    // block later.
    for (std::size_t size : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000}) {
        const Bytes message = patterned(size, static_cast<std::uint32_t>(size));
        EXPECT_EQ(hex(md5(message)), opensslMd5(message)) << size;
    }
    // Bytes above 0x7f must hash as unsigned values.
    const Bytes high(100, 0xff);
    EXPECT_EQ(hex(md5(high)), opensslMd5(high));
}

TEST(Md5, RandomLengthsMatchOpenssl) {
    std::mt19937 gen(20261215);
    for (int i = 0; i < 200; ++i) {
        // The length is gen() % 700, so 0 to 699 bytes. That spans up to eleven blocks, with a
        // fresh seed each round.
        const Bytes message = patterned(gen() % 700, static_cast<std::uint32_t>(gen()));
        EXPECT_EQ(hex(md5(message)), opensslMd5(message)) << message.size();
    }
}

}  // namespace
}  // namespace quenvale
