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

// One link of each chain; the two are independent and run side by side.
void links(const HmacMd5Key& keyA, std::span<const std::uint8_t> previousA,
           std::span<std::uint8_t, 32> nextA, const HmacMd5Key& keyB,
           std::span<const std::uint8_t> previousB, std::span<std::uint8_t, 32> nextB) noexcept {
    std::array<Md5Digest, 2> digests;
    WipeGuard wipeA(digests[0]);
    WipeGuard wipeB(digests[1]);
    hmacMd5DigestPair(keyA, previousA, digests[0], keyB, previousB, digests[1]);
    toHex(digests[0], nextA);
    toHex(digests[1], nextB);
}

}  // namespace

ChainDigest chainHash(std::span<const std::uint8_t> originPassword,
                      std::span<const std::uint8_t> sceneCode) noexcept {
    const LinkKeys& keys = linkKeys();
    HexDigest start, firstA, firstB;
    WipeGuard wipeStart(start);
    WipeGuard wipeFirstA(firstA);
    WipeGuard wipeFirstB(firstB);
    hmacMd5(originPassword, sceneCode, start);
    links(keys.a1, start, firstA, keys.b1, start, firstB);
    ChainDigest result;
    links(keys.a2, firstA, std::span(result).first<32>(), keys.b2, firstB,
          std::span(result).last<32>());
    return result;
}

}  // namespace quenvale
