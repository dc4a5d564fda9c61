#include "hmac_md5.h"

#include <algorithm>

#include "quenvale/secret.h"

namespace quenvale {
namespace {

// The inner hash absorbs the padded key block before the message; the outer
// one absorbs it before the inner digest.
constexpr std::uint64_t keyBlockLength = md5BlockSize;
constexpr std::uint64_t outerLength = md5BlockSize + md5DigestSize;

// Turns the inner state into the outer hash's last block: the inner digest
// and its padding.
void outerBlock(const Md5State& inner, std::span<std::uint8_t, md5BlockSize> block) noexcept {
    md5StoreDigest(inner, block.first<md5DigestSize>());
    md5PadLastBlock(md5DigestSize, outerLength, block);
}

// A message short enough to end in the inner hash's first block after the key.
bool fitsOneBlock(std::span<const std::uint8_t> message) noexcept {
    return message.size() <= md5LastBlockRoom;
}

void innerBlock(std::span<const std::uint8_t> message,
                std::span<std::uint8_t, md5BlockSize> block) noexcept {
    std::copy(message.begin(), message.end(), block.begin());
    md5PadLastBlock(message.size(), keyBlockLength + message.size(), block);
}

}  // namespace

void hmacMd5Key(std::span<const std::uint8_t> key, HmacMd5Key& out) noexcept {
    // Keys longer than a block are replaced by their digest; shorter ones
    // are padded with zeros to a full block.
    Md5Digest hashed;
    WipeGuard wipeHashed(hashed);
    if (key.size() > md5BlockSize) {
        hashed = md5(key);
        key = hashed;
    }
    std::array<std::uint8_t, 2 * md5BlockSize> pads;
    WipeGuard wipePads(pads);
    const std::span<std::uint8_t, md5BlockSize> innerPad = std::span(pads).first<md5BlockSize>();
    const std::span<std::uint8_t, md5BlockSize> outerPad = std::span(pads).last<md5BlockSize>();
    for (std::size_t i = 0; i < md5BlockSize; ++i) {
        const std::uint8_t k = i < key.size() ? key[i] : 0;
        innerPad[i] = static_cast<std::uint8_t>(k ^ 0x36);
        outerPad[i] = static_cast<std::uint8_t>(k ^ 0x5c);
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
                   Md5Digest& out) noexcept {
    std::array<std::uint8_t, md5BlockSize> block;
    WipeGuard wipeBlock(block);
    Md5State state;
    if (fitsOneBlock(message)) {
        state = key.inner;
        innerBlock(message, block);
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

void hmacMd5DigestPair(const HmacMd5Key& key0, std::span<const std::uint8_t> message0,
                       Md5Digest& out0, const HmacMd5Key& key1,
                       std::span<const std::uint8_t> message1, Md5Digest& out1) noexcept {
    if (!fitsOneBlock(message0) || !fitsOneBlock(message1)) {
        hmacMd5Digest(key0, message0, out0);
        hmacMd5Digest(key1, message1, out1);
        return;
    }
    std::array<std::uint8_t, 2 * md5BlockSize> blocks;
    WipeGuard wipeBlocks(blocks);
    const std::span<std::uint8_t, md5BlockSize> block0 = std::span(blocks).first<md5BlockSize>();
    const std::span<std::uint8_t, md5BlockSize> block1 = std::span(blocks).last<md5BlockSize>();
    innerBlock(message0, block0);
    innerBlock(message1, block1);
    Md5State state0 = key0.inner;
    Md5State state1 = key1.inner;
    md5Compress2(state0, block0, state1, block1);
    outerBlock(state0, block0);
    outerBlock(state1, block1);
    state0 = key0.outer;
    state1 = key1.outer;
    md5Compress2(state0, block0, state1, block1);
    md5StoreDigest(state0, out0);
    md5StoreDigest(state1, out1);
    md5WipeState(state0);
    md5WipeState(state1);
}

void toHex(const Md5Digest& digest, std::span<std::uint8_t, 2 * md5DigestSize> out) noexcept {
    // Arithmetic rather than a table lookup: the compiler vectorises it.
    auto digit = [](unsigned nibble) {
        return static_cast<std::uint8_t>(nibble < 10 ? '0' + nibble : 'a' - 10 + nibble);
    };
    for (std::size_t i = 0; i < digest.size(); ++i) {
        out[2 * i] = digit(digest[i] >> 4u);
        out[2 * i + 1] = digit(digest[i] & 0x0fu);
    }
}

HexDigest toHex(const Md5Digest& digest) noexcept {
    HexDigest text;
    toHex(digest, text);
    return text;
}

void hmacMd5(std::span<const std::uint8_t> message, std::span<const std::uint8_t> key,
             HexDigest& out) noexcept {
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
