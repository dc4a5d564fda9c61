/*
 * Tests hmacMd5, which takes the message first and the key second. It is checked against RFC 2202
 * vectors read from a table whose rows hold the key and message in hex plus the expected digest
 * text, against OpenSSL's HMAC on pseudo-random inputs, and for the form of its output.
 */
#include "hmac_md5.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <random>

#include "vectors.h"

namespace quenvale {
namespace {

using testing::Bytes;
using testing::bytesOf;
using testing::textOf;

TEST(HmacMd5, Rfc2202TestCases) {
    for (const auto& row : testing::readTable("hmac_md5_rfc2202.tsv")) {
        const Bytes key = testing::fromHex(row[0]);
        const Bytes message = testing::fromHex(row[1]);
        EXPECT_EQ(textOf(hmacMd5(message, key)), row[2]) << "key " << row[0];
    }
}

TEST(HmacMd5, MessageComesFirstAndKeySecond) {
    // RFC 2202 case 2: key "Jefe".
    EXPECT_EQ(textOf(hmacMd5(bytesOf("what do ya want for nothing?"), bytesOf("Jefe"))),
              "750c783e6ab0b503eaa86e310a5db738");
    // Swapping the arguments must change the digest, which catches an implementation that reads
    // the key first.
    EXPECT_NE(textOf(hmacMd5(bytesOf("Jefe"), bytesOf("what do ya want for nothing?"))),
              "750c783e6ab0b503eaa86e310a5db738");
}

TEST(HmacMd5, RandomKeysAndMessagesMatchOpenssl) {
    // The fixed seed makes all 300 cases repeat on every run, so a failure reproduces.
    std::mt19937 gen(2104);
    for (int i = 0; i < 300; ++i) {
        // Key lengths on both sides of the 64-byte block, empty included.
        Bytes key(gen() % 150), message(gen() % 300);
        for (auto& b : key) b = static_cast<std::uint8_t>(gen());
        for (auto& b : message) b = static_cast<std::uint8_t>(gen());
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        ASSERT_NE(HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), message.data(),
                       message.size(), out, &size),
                  nullptr);
        Md5Digest expected{};
        std::copy_n(out, md5DigestSize, expected.begin());
        EXPECT_EQ(hmacMd5(message, key), toHex(expected)) << key.size() << " " << message.size();
    }
}

TEST(HmacMd5, OutputIsLowerCaseHex) {
    const std::string text = textOf(hmacMd5({}, {}));
    // 16 digest bytes at two hex digits each give 32 characters.
    ASSERT_EQ(text.size(), 32u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
}

}  // namespace
}  // namespace quenvale
