/*
 * Tests the md5 module at three levels. The one-shot md5 is checked against a test-suite table and
 * against OpenSSL. The streaming md5Init, md5Update and md5Final context is checked against the
 * one-shot result. The block compressions md5Compress and the two-lane md5Compress2 are checked
 * against OpenSSL's MD5_Transform and against each other. The random inputs come from seeded
 * Mersenne Twisters, so every failing case repeats.
 */
#include "md5.h"

#include <gtest/gtest.h>
// MD5_Transform is the one OpenSSL call that runs exactly one compression;
// the switch must precede every OpenSSL header.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/md5.h>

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

TEST(Md5, Rfc1321TestSuite) {
    for (const auto& row : testing::readTable("md5_rfc1321.tsv")) {
        // Each table row holds the message in hex in column 0 and the expected digest in hex in
        // column 1.
        EXPECT_EQ(hex(md5(testing::fromHex(row[0]))), row[1]) << row[0];
    }
}

TEST(Md5, LengthsAroundThePaddingBoundariesMatchOpenssl) {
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
        const Bytes message = patterned(gen() % 700, static_cast<std::uint32_t>(gen()));
        EXPECT_EQ(hex(md5(message)), opensslMd5(message)) << message.size();
    }
}

TEST(Md5, StreamingSplitAtEveryOffsetMatchesOneShot) {
    const Bytes message = patterned(200, 7);
    const Md5Digest whole = md5(message);
    for (std::size_t cut = 0; cut <= message.size(); ++cut) {
        // Every cut from 0 to 200 is combined with a second cut stepping by 37 from it. The three
        // updates therefore include empty first, middle and last pieces, e.g. cut = 0 or cut2 =
        // 200.
        for (std::size_t cut2 = cut; cut2 <= message.size(); cut2 += 37) {
            Md5Context ctx;
            md5Init(ctx);
            const std::span<const std::uint8_t> all(message);
            md5Update(ctx, all.first(cut));
            md5Update(ctx, all.subspan(cut, cut2 - cut));
            md5Update(ctx, all.subspan(cut2));
            // ASSERT stops at the first wrong split, rather than reporting thousands of failures.
            ASSERT_EQ(md5Final(ctx), whole) << cut << " " << cut2;
        }
    }
}

using Block = std::array<std::uint8_t, md5BlockSize>;

Md5State randomState(std::mt19937& gen) {
    return {static_cast<std::uint32_t>(gen()), static_cast<std::uint32_t>(gen()),
            static_cast<std::uint32_t>(gen()), static_cast<std::uint32_t>(gen())};
}

Block randomBlock(std::mt19937& gen) {
    Block block;
    for (auto& b : block) {
        b = static_cast<std::uint8_t>(gen());
    }
    return block;
}

// OpenSSL's compression of one block from an arbitrary state.
Md5State opensslCompress(const Md5State& state, const Block& block) {
    MD5_CTX ctx;
    // MD5_Init sets up the context's other fields. Only the four chaining words are then replaced,
    // so MD5_Transform starts from the arbitrary state instead of the MD5 initial value.
    MD5_Init(&ctx);
    ctx.A = state[0];
    ctx.B = state[1];
    ctx.C = state[2];
    ctx.D = state[3];
    MD5_Transform(&ctx, block.data());
    // The casts narrow OpenSSL's word type to the 32-bit words of Md5State.
    return {static_cast<std::uint32_t>(ctx.A), static_cast<std::uint32_t>(ctx.B),
            static_cast<std::uint32_t>(ctx.C), static_cast<std::uint32_t>(ctx.D)};
}

TEST(Md5Compress, OneLaneMatchesOpensslOnRandomStates) {
    std::mt19937 gen(1321);
    for (int i = 0; i < 200; ++i) {
        Md5State state = randomState(gen);
        const Block block = randomBlock(gen);
        const Md5State expected = opensslCompress(state, block);
        md5Compress(state, block);
        // Each of the 200 rounds compresses a random block from a random state, not just the
        // states a real message passes through.
        ASSERT_EQ(state, expected) << i;
    }
}

TEST(Md5Compress, TwoLanesMatchOneLaneEach) {
    std::mt19937 gen(2104);
    for (int i = 0; i < 200; ++i) {
        const Md5State start0 = randomState(gen), start1 = randomState(gen);
        const Block block0 = randomBlock(gen), block1 = randomBlock(gen);
        Md5State expected0 = start0, expected1 = start1;
        md5Compress(expected0, block0);
        md5Compress(expected1, block1);

        Md5State s0 = start0, s1 = start1;
        // Each lane must come out exactly as md5Compress gives it alone, so nothing may leak from
        // one lane into the other.
        md5Compress2(s0, block0, s1, block1);
        ASSERT_EQ(s0, expected0) << i;
        ASSERT_EQ(s1, expected1) << i;

        // The same pairs with the lanes swapped.
        s0 = start0;
        s1 = start1;
        // Giving the same pairs in the opposite argument order checks that the result does not
        // depend on which slot a lane takes.
        md5Compress2(s1, block1, s0, block0);
        ASSERT_EQ(s0, expected0) << i;
        ASSERT_EQ(s1, expected1) << i;

        // Equal lanes: one block for both and the same starting words.
        Md5State e0 = start0, e1 = start0;
        // With both lanes identical, each must still equal the single-lane result expected0.
        md5Compress2(e0, block0, e1, block0);
        ASSERT_EQ(e0, expected0) << i;
        ASSERT_EQ(e1, expected0) << i;
    }
}

}  // namespace
}  // namespace quenvale
