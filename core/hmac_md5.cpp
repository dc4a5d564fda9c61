#include "hmac_md5.h"

#include <algorithm>

#include "quenvale/secret.h"

namespace quenvale {

HmacMd5Key hmacMd5Key(std::span<const std::uint8_t> key) noexcept {
    // Keys longer than a block are replaced by their digest; shorter ones
    // are padded with zeros to a full block.
    std::array<std::uint8_t, md5BlockSize> block{};
    WipeGuard wipeBlock(block);
    if (key.size() > md5BlockSize) {
        Md5Digest hashed = md5(key);
        std::copy(hashed.begin(), hashed.end(), block.begin());
        wipe(hashed);
    } else {
        std::copy(key.begin(), key.end(), block.begin());
    }

    HmacMd5Key prepared;
    std::array<std::uint8_t, md5BlockSize> pad;
    WipeGuard wipePad(pad);
    for (std::size_t i = 0; i < md5BlockSize; ++i) {
        pad[i] = static_cast<std::uint8_t>(block[i] ^ 0x36);
    }
    md5Init(prepared.inner);
    md5Update(prepared.inner, pad);
    for (std::size_t i = 0; i < md5BlockSize; ++i) {
        pad[i] = static_cast<std::uint8_t>(block[i] ^ 0x5c);
    }
    md5Init(prepared.outer);
    md5Update(prepared.outer, pad);
    return prepared;
}

void hmacMd5KeyWipe(HmacMd5Key& key) noexcept {
    md5Wipe(key.inner);
    md5Wipe(key.outer);
}

Md5Digest hmacMd5Digest(const HmacMd5Key& key, std::span<const std::uint8_t> message) noexcept {
    Md5Context ctx = key.inner;
    md5Update(ctx, message);
    Md5Digest innerDigest = md5Final(ctx);
    ctx = key.outer;
    md5Update(ctx, innerDigest);
    wipe(innerDigest);
    return md5Final(ctx);
}

HexDigest toHex(const Md5Digest& digest) noexcept {
    // Arithmetic rather than a table lookup: the compiler vectorises it.
    auto digit = [](unsigned nibble) {
        return static_cast<std::uint8_t>(nibble < 10 ? '0' + nibble : 'a' - 10 + nibble);
    };
    HexDigest text;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = digit(digest[i] >> 4u);
        text[2 * i + 1] = digit(digest[i] & 0x0fu);
    }
    return text;
}

HexDigest hmacMd5(std::span<const std::uint8_t> message, std::span<const std::uint8_t> key) noexcept {
    HmacMd5Key prepared = hmacMd5Key(key);
    Md5Digest digest = hmacMd5Digest(prepared, message);
    hmacMd5KeyWipe(prepared);
    HexDigest text = toHex(digest);
    wipe(digest);
    return text;
}

}  // namespace quenvale
