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

const LinkKeys& linkKeys() noexcept {
    static const LinkKeys keys = {hmacMd5Key(keyA1), hmacMd5Key(keyA2), hmacMd5Key(keyB1),
                                  hmacMd5Key(keyB2)};
    return keys;
}

HexDigest link(const HmacMd5Key& key, const HexDigest& previous) noexcept {
    Md5Digest digest = hmacMd5Digest(key, previous);
    HexDigest text = toHex(digest);
    wipe(digest);
    return text;
}

}  // namespace

ChainDigest chainHash(std::span<const std::uint8_t> originPassword,
                      std::span<const std::uint8_t> sceneCode) noexcept {
    const LinkKeys& keys = linkKeys();
    HexDigest start = hmacMd5(originPassword, sceneCode);
    HexDigest first = link(keys.a1, start);
    HexDigest second = link(keys.a2, first);

    ChainDigest result;
    std::copy(second.begin(), second.end(), result.begin());
    first = link(keys.b1, start);
    second = link(keys.b2, first);
    std::copy(second.begin(), second.end(), result.begin() + 32);

    wipe(start);
    wipe(first);
    wipe(second);
    return result;
}

}  // namespace quenvale
