#include "md5.h"

#include <gtest/gtest.h>

#include <random>

#include "hmac_md5.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::Bytes;

std::string hex(const Md5Digest& d) { return testing::textOf(toHex(d)); }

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
        EXPECT_EQ(hex(md5(testing::fromHex(row[0]))), row[1]) << row[0];
    }
}

TEST(Md5, StreamingSplitAtEveryOffsetMatchesOneShot) {
    const Bytes message = patterned(200, 7);
    const Md5Digest whole = md5(message);
    for (std::size_t cut = 0; cut <= message.size(); ++cut) {
        for (std::size_t cut2 = cut; cut2 <= message.size(); cut2 += 37) {
            Md5Context ctx;
            md5Init(ctx);
            const std::span<const std::uint8_t> all(message);
            md5Update(ctx, all.first(cut));
            md5Update(ctx, all.subspan(cut, cut2 - cut));
            md5Update(ctx, all.subspan(cut2));
            ASSERT_EQ(md5Final(ctx), whole) << cut << " " << cut2;
        }
    }
}

}  // namespace
}  // namespace quenvale
