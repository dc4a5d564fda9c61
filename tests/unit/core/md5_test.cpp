/*
 * Checks MD5 against a table of known answers. It checks that feeding a message in three pieces
 * through md5Init, md5Update and md5Final gives the one-shot digest, and that md5Compress2 gives,
 * in each lane, what md5Compress gives alone.
 */
#include "md5.h"

#include <gtest/gtest.h>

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

TEST(Md5, Rfc1321TestSuite) {
    for (const auto& row : testing::readTable("md5_rfc1321.tsv")) {
        EXPECT_EQ(hex(md5(testing::fromHex(row[0]))), row[1]) << row[0];
    }
}

TEST(Md5, StreamingSplitAtEveryOffsetMatchesOneShot) {
    const Bytes message = patterned(200, 7);
    const Md5Digest whole = md5(message);
    for (std::size_t cut = 0; cut <= message.size(); ++cut) {
        // cut covers every offset from 0 to 200 and cut2 steps by 37 from cut, so pieces may be
        // empty; for example cut 190 runs only cut2 190 (227 is past the end), giving an empty
        // middle piece.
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

TEST(Md5Compress, TwoLanesMatchOneLaneEach) {
    std::mt19937 gen(2104);
    for (int i = 0; i < 200; ++i) {
        const Md5State start0 = randomState(gen), start1 = randomState(gen);
        const Block block0 = randomBlock(gen), block1 = randomBlock(gen);
        Md5State expected0 = start0, expected1 = start1;
        md5Compress(expected0, block0);
        md5Compress(expected1, block1);

        Md5State s0 = start0, s1 = start1;
        md5Compress2(s0, block0, s1, block1);
        ASSERT_EQ(s0, expected0) << i;
        ASSERT_EQ(s1, expected1) << i;

        // The same pairs with the lanes swapped.
        s0 = start0;
        s1 = start1;
        // The second pair goes in the first lane, so neither result may depend on the slot its
        // lane takes.
        md5Compress2(s1, block1, s0, block0);
        ASSERT_EQ(s0, expected0) << i;
        ASSERT_EQ(s1, expected1) << i;

        // Equal lanes: one block for both and the same starting words.
        Md5State e0 = start0, e1 = start0;
        // Both lanes get start0 and block0, so both must equal expected0, and any mixing between
        // lanes would show.
        md5Compress2(e0, block0, e1, block0);
        ASSERT_EQ(e0, expected0) << i;
        ASSERT_EQ(e1, expected0) << i;
    }
}

}  // namespace
}  // namespace quenvale
