#include "hmac_md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <random>

#include "quenvale/secret.h"
#include "stack_search.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::Bytes;

HexDigest opensslHmacMd5(const Bytes& message, const Bytes& key) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // OpenSSL refuses a null key pointer, which an empty vector may give.
    static const std::uint8_t none = 0;
    EXPECT_NE(HMAC(EVP_md5(), key.empty() ? &none : key.data(), static_cast<int>(key.size()), message.data(),
                   message.size(), out, &size),
              nullptr);
    Md5Digest digest{};
    std::copy_n(out, md5DigestSize, digest.begin());
    return toHex(digest);
}

TEST(HmacMd5, RandomKeysAndMessagesMatchOpenssl) {
    std::mt19937 gen(2104);
    for (int i = 0; i < 300; ++i) {
        // Key lengths on both sides of the 64-byte block, empty included.
        Bytes key(gen() % 150), message(gen() % 300);
        for (auto& b : key) b = static_cast<std::uint8_t>(gen());
        for (auto& b : message) b = static_cast<std::uint8_t>(gen());
        EXPECT_EQ(hmacMd5(message, key), opensslHmacMd5(message, key)) << key.size() << " " << message.size();
    }
}

TEST(HmacMd5, MessageLengthsAroundTheBlockEndsMatchOpenssl) {
    // A message of up to 55 bytes ends in the inner hash's first block after
    // the key; from 56 on the padding needs another block.
    std::mt19937 gen(55);
    for (std::size_t keySize : {0, 3, 64, 65}) {
        for (std::size_t messageSize : {0, 1, 32, 54, 55, 56, 57, 63, 64, 65, 119, 120, 128}) {
            Bytes key(keySize), message(messageSize);
            for (auto& b : key) b = static_cast<std::uint8_t>(gen());
            for (auto& b : message) b = static_cast<std::uint8_t>(gen());
            EXPECT_EQ(hmacMd5(message, key), opensslHmacMd5(message, key))
                << keySize << " " << messageSize;
        }
    }
}

// Prepares the key far below the caller's frame, so that the caller's later
// calls (the search) do not overwrite the frames that the preparation left.
[[gnu::noinline]] void prepareKeyDeep(const Bytes& key) {
    std::array<std::uint8_t, 8192> depth;
    asm volatile("" : : "r"(depth.data()) : "memory");
    HmacMd5Key prepared;
    hmacMd5Key(key, prepared);
    hmacMd5KeyWipe(prepared);
    asm volatile("" : : "r"(depth.data()) : "memory");
}

// A key longer than a block (a long scene code) is replaced by its digest,
// a secret as good as the key: the preparation must wipe it, not leave it
// to the program's last stack wipe.
TEST(HmacMd5Key, DigestOfALongKeyIsWipedAfterUse) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps frames apart from the stack";
#endif
    Bytes key(100);
    std::mt19937 gen(65);
    for (auto& b : key) b = static_cast<std::uint8_t>(gen());
    // On the heap, where the search does not look.
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    ASSERT_EQ(EVP_Digest(key.data(), key.size(), digest.data(), &size, EVP_md5(), nullptr), 1);
    digest.resize(size);
    // What OpenSSL left of its own work.
    wipeStack();
    ASSERT_EQ(testing::countOnStack(digest), 0u);

    prepareKeyDeep(key);
    EXPECT_EQ(testing::countOnStack(digest), 0u);
}

}  // namespace
}  // namespace quenvale
