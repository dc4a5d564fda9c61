#include "md5.h"

#include <gtest/gtest.h>
// MD5_Transform is the one OpenSSL call that runs exactly one compression;
// the switch must precede every OpenSSL header.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <random>

#include "hmac_md5.h"
#include "md5_samples.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::Block;
using testing::Bytes;
using testing::patterned;
using testing::randomBlock;
using testing::randomState;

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

// OpenSSL's compression of one block from an arbitrary state.
Md5State opensslCompress(const Md5State& state, const Block& block) {
    MD5_CTX ctx;
    MD5_Init(&ctx);
    ctx.A = state[0];
    ctx.B = state[1];
    ctx.C = state[2];
    ctx.D = state[3];
    MD5_Transform(&ctx, block.data());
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
        ASSERT_EQ(state, expected) << i;
    }
}

}  // namespace
}  // namespace quenvale
