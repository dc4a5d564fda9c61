#include "hmac_md5.h"

#include <algorithm>

#include "quenvale/secret.h"

namespace quenvale {
namespace {

// The inner hash absorbs the padded key block before the message; the outer
// one absorbs it before the inner digest.
constexpr std::uint64_t keyBlockLength = md5BlockSize;
constexpr std::uint64_t outerLength = md5BlockSize + md5DigestSize;

}  // namespace

void hmacMd5Key(std::span<const std::uint8_t> key, HmacMd5Key& out) noexcept {
    // Keys longer than a block are replaced by their digest; shorter ones
    // are padded with zeros to a full block.
    const bool longKey = key.size() > md5BlockSize;
    // Made in place: assigned, the digest would be returned into a
    // temporary of this frame first, which no wipe reaches.
    Md5Digest hashed = longKey ? md5(key) : Md5Digest{};
    WipeGuard wipeHashed(hashed);
    if (longKey) {
        key = hashed;
    }
    std::array<std::uint8_t, 2 * md5BlockSize> pads;
    WipeGuard wipePads(pads);
    const std::span<std::uint8_t, md5BlockSize> innerPad = std::span(pads).first<md5BlockSize>();
    const std::span<std::uint8_t, md5BlockSize> outerPad = std::span(pads).last<md5BlockSize>();
    std::fill(innerPad.begin(), innerPad.end(), 0x36);
    std::fill(outerPad.begin(), outerPad.end(), 0x5c);
    for (std::size_t i = 0; i < key.size(); ++i) {
        innerPad[i] ^= key[i];
        outerPad[i] ^= key[i];
    }
    out.inner = md5InitialState;
    out.outer = md5InitialState;
    md5Compress2(out.inner, innerPad, out.outer, outerPad);
}

void hmacMd5KeyWipe(HmacMd5Key& key) noexcept {
    md5WipeState(key.inner);
    md5WipeState(key.outer);
}

void hmacMd5Digest(const HmacMd5Key& key, std::span<const std::uint8_t> message,
                   std::span<std::uint8_t, md5DigestSize> out) noexcept {
    std::array<std::uint8_t, md5BlockSize> block;
    WipeGuard wipeBlock(block);
    Md5State state;
    if (message.size() <= md5LastBlockRoom) {
        // The common case skips the streaming context: one block after the key.
        state = key.inner;
        std::copy(message.begin(), message.end(), block.begin());
        md5PadLastBlock(message.size(), keyBlockLength + message.size(), block);
        md5Compress(state, block);
        md5StoreDigest(state, std::span(block).first<md5DigestSize>());
    } else {
        Md5Context ctx;
        ctx.state = key.inner;
        ctx.length = keyBlockLength;
        md5Update(ctx, message);
        Md5Digest inner = md5Final(ctx);
        std::copy(inner.begin(), inner.end(), block.begin());
        wipe(inner);
    }
    md5PadLastBlock(md5DigestSize, outerLength, block);
    state = key.outer;
    md5Compress(state, block);
    md5StoreDigest(state, out);
    md5WipeState(state);
}

void toHex(std::span<const std::uint8_t, md5DigestSize> digest,
           std::span<std::uint8_t, 2 * md5DigestSize> out) noexcept {
    // The nibbles first, then each nibble's character in a loop of its own:
    // arithmetic without a branch or a table ('0' plus the nibble, and 39
    // more, 'a' - '0' - 10, from 10 up, which adding 6 tells by bit 4), that
    // the compiler vectorises even at -O2.
    for (std::size_t i = 0; i < digest.size(); ++i) {
        out[2 * i] = static_cast<std::uint8_t>(digest[i] >> 4u);
        out[2 * i + 1] = static_cast<std::uint8_t>(digest[i] & 0x0fu);
    }
    for (std::uint8_t& c : out) {
        c = static_cast<std::uint8_t>(c + '0' + ('a' - '0' - 10) * ((c + 6u) >> 4));
    }
}

HexDigest toHex(const Md5Digest& digest) noexcept {
    HexDigest text;
    toHex(digest, text);
    return text;
}

void hmacMd5(std::span<const std::uint8_t> message, std::span<const std::uint8_t> key,
             std::span<std::uint8_t, 2 * md5DigestSize> out) noexcept {
    HmacMd5Key prepared;
    hmacMd5Key(key, prepared);
    Md5Digest digest;
    WipeGuard wipeDigest(digest);
    hmacMd5Digest(prepared, message, digest);
    hmacMd5KeyWipe(prepared);
    toHex(digest, out);
}

HexDigest hmacMd5(std::span<const std::uint8_t> message, std::span<const std::uint8_t> key) noexcept {
    HexDigest text;
    hmacMd5(message, key, text);
    return text;
}

}  // namespace quenvale
