#include "chain_hash.h"

#include <algorithm>

#include "hmac_md5.h"
#include "quenvale/secret.h"

namespace quenvale {
namespace {

// The link keys are constants of the derivation: every password ever
// derived depends on them. Their padded blocks are absorbed once, at first
// use, so that each link costs two compressions.
constexpr std::array<std::uint8_t, 2> keyA1 = {'x', 'q'};
constexpr std::array<std::uint8_t, 3> keyA2 = {'j', 'o', 'l'};
constexpr std::array<std::uint8_t, 4> keyB1 = {'b', 'r', 'u', 'p'};
constexpr std::array<std::uint8_t, 3> keyB2 = {'w', 'u', 'b'};

struct LinkKeys {
    HmacMd5Key a1, a2, b1, b2;
};

LinkKeys prepareLinkKeys() noexcept {
    LinkKeys keys;
    hmacMd5Key(keyA1, keys.a1);
    hmacMd5Key(keyA2, keys.a2);
    hmacMd5Key(keyB1, keys.b1);
    hmacMd5Key(keyB2, keys.b2);
    return keys;
}

const LinkKeys& linkKeys() noexcept {
    static const LinkKeys keys = prepareLinkKeys();
    return keys;
}

// Each chain's link hashes the previous link's text: its inner hash has one
// last block (the text and its padding) and its outer hash one (the inner
// digest and its padding). The lengths, and so the paddings, are the same in
// every link, so the four blocks are padded once and only their heads change.
constexpr std::size_t textSize = 2 * md5DigestSize;

struct LinkBlocks {
    std::span<std::uint8_t, md5BlockSize> innerA, innerB, outerA, outerB;
};

// One link of each chain, side by side: hashes the texts at the heads of the
// inner blocks and writes the new texts to `nextA` and `nextB`, which may be
// those heads.
void links(const HmacMd5Key& keyA, const HmacMd5Key& keyB, const LinkBlocks& blocks,
           std::span<std::uint8_t, textSize> nextA, std::span<std::uint8_t, textSize> nextB) noexcept {
    Md5State a = keyA.inner;
    Md5State b = keyB.inner;
    md5Compress2(a, blocks.innerA, b, blocks.innerB);
    const auto digestA = blocks.outerA.first<md5DigestSize>();
    const auto digestB = blocks.outerB.first<md5DigestSize>();
    md5StoreDigest(a, digestA);
    md5StoreDigest(b, digestB);
    a = keyA.outer;
    b = keyB.outer;
    md5Compress2(a, blocks.outerA, b, blocks.outerB);
    // The inner digests are spent; the heads of the outer blocks take the
    // link's digests on their way to text.
    md5StoreDigest(a, digestA);
    md5StoreDigest(b, digestB);
    toHex(digestA, nextA);
    toHex(digestB, nextB);
    md5WipeState(a);
    md5WipeState(b);
}

}  // namespace

void chainHash(std::span<const std::uint8_t> originPassword, std::span<const std::uint8_t> sceneCode,
               std::span<std::uint8_t, 64> out) noexcept {
    const LinkKeys& keys = linkKeys();
    std::array<std::uint8_t, 4 * md5BlockSize> work;
    WipeGuard wipeWork(work);
    const LinkBlocks blocks = {std::span(work).subspan<0, md5BlockSize>(),
                               std::span(work).subspan<md5BlockSize, md5BlockSize>(),
                               std::span(work).subspan<2 * md5BlockSize, md5BlockSize>(),
                               std::span(work).subspan<3 * md5BlockSize, md5BlockSize>()};
    const auto textA = blocks.innerA.first<textSize>();
    const auto textB = blocks.innerB.first<textSize>();

    // The common start is the first message of both chains.
    hmacMd5(originPassword, sceneCode, textA);
    std::copy(textA.begin(), textA.end(), textB.begin());
    for (const auto& inner : {blocks.innerA, blocks.innerB}) {
        md5PadLastBlock(textSize, md5BlockSize + textSize, inner);
    }
    for (const auto& outer : {blocks.outerA, blocks.outerB}) {
        md5PadLastBlock(md5DigestSize, md5BlockSize + md5DigestSize, outer);
    }
    links(keys.a1, keys.b1, blocks, textA, textB);
    links(keys.a2, keys.b2, blocks, out.first<textSize>(), out.last<textSize>());
}

ChainDigest chainHash(std::span<const std::uint8_t> originPassword,
                      std::span<const std::uint8_t> sceneCode) noexcept {
    ChainDigest result;
    chainHash(originPassword, sceneCode, result);
    return result;
}

}  // namespace quenvale
