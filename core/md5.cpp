/*
 * Hashes bytes with MD5, both whole and fed in pieces, and offers the block-level parts on their
 * own: compression, last-block padding, digest output and state wiping. compressLanes does the
 * work for md5Compress and md5Compress2, taking one or two independent compressions in step.
 * md5Update keeps a partial block in the context's buffer and compresses whole blocks straight
 * from the input. md5Final pads that buffer, appends the length in bits, compresses it, writes the
 * digest and wipes the context. The context's length alone tells how many bytes sit in the buffer,
 * so md5Init must run before the first update.
 */
#include "md5.h"

#include <algorithm>

#include "quenvale/secret.h"

namespace quenvale {
namespace {

// One constant per step, picked by the step number i from 0 to 63.
constexpr std::array<std::uint32_t, 64> roundConstants = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Four rotation amounts per round: step i of round r rotates by shifts[4 * r + i % 4].
constexpr std::array<unsigned, 16> shifts = {7, 12, 17, 22, 5, 9, 14, 20,
                                        4, 11, 16, 23, 6, 10, 15, 21};

// Little-endian: the bytes 01 02 03 04 give 0x04030201.
std::uint32_t load32le(std::span<const std::uint8_t, 4> p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A left rotation by 1 to 31 bits. std::rotl takes its count as an int in
// libstdc++ and as an unsigned int in libc++, and the conversion to either
// type warns under the other library.
constexpr std::uint32_t rotateLeft(std::uint32_t x, unsigned s) noexcept {
    // s must be 1 to 31, because s = 0 would shift by 32, which is undefined; every entry of
    // shifts lies between 4 and 23.
    return x << s | x >> (32 - s);
}

// The inverse of load32le: the low byte goes first.
void store32le(std::span<std::uint8_t, 4> p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The words may hold secret input.
void wipeWords(std::span<std::uint32_t> words) noexcept { wipe(std::as_writable_bytes(words)); }

// The compression, written once for any number of independent lanes: every
// step is taken in all lanes before the next one, so the lanes' dependency
// chains run side by side.
template <std::size_t lanes>
void compressLanes(const std::array<Md5State*, lanes>& states,
                   const std::array<std::span<const std::uint8_t, md5BlockSize>, lanes>& blocks) noexcept {
    // Message words are read from the block where they are needed, so no
    // copy of possibly secret input is left on the stack.
    auto word = [&blocks](std::size_t lane, std::size_t g) {
        // Word g is bytes 4g to 4g+3 of that lane's block.
        return load32le(blocks[lane].subspan(4 * g).template first<4>());
    };
    // Working copies; the states change only in the final feed-forward, after all 64 steps.
    std::array<std::uint32_t, lanes> a, b, c, d;
#pragma GCC unroll 4
    for (std::size_t l = 0; l < lanes; ++l) {
        a[l] = (*states[l])[0];
        b[l] = (*states[l])[1];
        c[l] = (*states[l])[2];
        d[l] = (*states[l])[3];
    }
    // Each round is unrolled so that the message index and the rotation
    // are constants in every step.
    auto step = [&](auto f, std::size_t i, std::size_t g, unsigned s) {
#pragma GCC unroll 4
        for (std::size_t l = 0; l < lanes; ++l) {
            // The new b is the old b plus the rotated sum, while a, d and c each take their
            // neighbour's old value.
            const std::uint32_t t = a[l] + roundConstants[i] + word(l, g) + f(b[l], c[l], d[l]);
            a[l] = d[l];
            d[l] = c[l];
            c[l] = b[l];
            b[l] = b[l] + rotateLeft(t, s);
        }
    };
#pragma GCC unroll 16
    // The first round reads the words in order, 0 to 15.
    for (std::size_t i = 0; i < 16; ++i) {
        step([](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); },
             i, i, shifts[i % 4]);
    }
#pragma GCC unroll 16
    // Word (5i + 1) % 16: step 16 reads word 1 and step 17 reads word 6.
    for (std::size_t i = 16; i < 32; ++i) {
        // The two terms share no bits, so "+" equals "|" here; as a sum the
        // half that does not wait for the newest b can be added early.
        step([](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (z & x) + (~z & y); },
             i, (5 * i + 1) % 16, shifts[4 + i % 4]);
    }
#pragma GCC unroll 16
    // Word (3i + 5) % 16: step 32 reads word 5 and step 33 reads word 8.
    for (std::size_t i = 32; i < 48; ++i) {
        step([](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; },
             i, (3 * i + 5) % 16, shifts[8 + i % 4]);
    }
#pragma GCC unroll 16
    // Word 7i % 16: step 48 reads word 0 and step 49 reads word 7.
    for (std::size_t i = 48; i < 64; ++i) {
        step([](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); },
             i, (7 * i) % 16, shifts[12 + i % 4]);
    }
#pragma GCC unroll 4
    // The working words are added back modulo 2^32.
    for (std::size_t l = 0; l < lanes; ++l) {
        (*states[l])[0] += a[l];
        (*states[l])[1] += b[l];
        (*states[l])[2] += c[l];
        (*states[l])[3] += d[l];
    }
}

}  // namespace

void md5Compress(Md5State& state, std::span<const std::uint8_t, md5BlockSize> block) noexcept {
    compressLanes<1>({&state}, {block});
}

void md5Compress2(Md5State& state0, std::span<const std::uint8_t, md5BlockSize> block0,
                  Md5State& state1, std::span<const std::uint8_t, md5BlockSize> block1) noexcept {
    compressLanes<2>({&state0, &state1}, {block0, block1});
}

void md5PadLastBlock(std::size_t used, std::uint64_t length,
                     std::span<std::uint8_t, md5BlockSize> block) noexcept {
    // used must be at most 55. Then the marker and the zero fill over [used+1, 56) end before the
    // 8-byte length; with used = 55 the fill is empty.
    block[used] = 0x80;
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(used + 1), block.end() - 8, 0);
    // The count in bits, modulo 2^64.
    const std::uint64_t bitLength = length * 8;
    // The low word goes at byte 56, the high word at byte 60.
    store32le(block.subspan<56, 4>(), static_cast<std::uint32_t>(bitLength));
    store32le(block.subspan<60, 4>(), static_cast<std::uint32_t>(bitLength >> 32));
}

void md5StoreDigest(const Md5State& state, std::span<std::uint8_t, md5DigestSize> out) noexcept {
    for (std::size_t i = 0; i < 4; ++i) {
        // Word i becomes bytes 4i to 4i+3.
        store32le(out.subspan(4 * i).first<4>(), state[i]);
    }
}

void md5WipeState(Md5State& state) noexcept { wipeWords(state); }

void md5Init(Md5Context& ctx) noexcept {
    ctx.state = md5InitialState;
    ctx.buffer = {};
    ctx.length = 0;
}

void md5Update(Md5Context& ctx, std::span<const std::uint8_t> bytes) noexcept {
    // The buffered byte count comes from the total: 70 bytes absorbed leaves 6 in the buffer.
    std::size_t used = static_cast<std::size_t>(ctx.length % md5BlockSize);
    ctx.length += bytes.size();
    if (used != 0) {
        // First the open block is topped up. With 60 bytes buffered and 10 arriving, 4 complete it
        // and 6 go on.
        const std::size_t take = std::min(md5BlockSize - used, bytes.size());
        std::copy_n(bytes.begin(), take, ctx.buffer.begin() + static_cast<std::ptrdiff_t>(used));
        bytes = bytes.subspan(take);
        used += take;
        // Still short of a block: the bytes wait in the buffer and nothing is compressed.
        if (used < md5BlockSize) {
            return;
        }
        md5Compress(ctx.state, ctx.buffer);
    }
    // Whole blocks are compressed straight from the input, without a copy into the buffer.
    while (bytes.size() >= md5BlockSize) {
        md5Compress(ctx.state, bytes.first<md5BlockSize>());
        bytes = bytes.subspan(md5BlockSize);
    }
    // Fewer than 64 bytes remain, and they start the buffer at 0: either it held nothing or it was
    // just compressed.
    std::copy(bytes.begin(), bytes.end(), ctx.buffer.begin());
}

Md5Digest md5Final(Md5Context& ctx) noexcept {
    // Taken before padding changes the buffer.
    const std::uint64_t bitLength = ctx.length * 8;
    std::size_t used = static_cast<std::size_t>(ctx.length % md5BlockSize);
    // used is at most 63, so the marker always fits.
    ctx.buffer[used++] = 0x80;
    // Past byte 56 there is no room for the length. For a 60-byte message used becomes 61, so this
    // block is compressed and a second one carries only zeros and the length; for 55 bytes used
    // becomes 56 and one block is enough.
    if (used > md5BlockSize - 8) {
        std::fill(ctx.buffer.begin() + static_cast<std::ptrdiff_t>(used), ctx.buffer.end(), 0);
        md5Compress(ctx.state, ctx.buffer);
        used = 0;
    }
    std::fill(ctx.buffer.begin() + static_cast<std::ptrdiff_t>(used), ctx.buffer.end() - 8, 0);
    std::span<std::uint8_t, md5BlockSize> block(ctx.buffer);
    store32le(block.subspan<56, 4>(), static_cast<std::uint32_t>(bitLength));
    store32le(block.subspan<60, 4>(), static_cast<std::uint32_t>(bitLength >> 32));
    md5Compress(ctx.state, ctx.buffer);

    Md5Digest digest;
    md5StoreDigest(ctx.state, digest);
    // The state and the buffer held message-derived bytes; only the returned copy of the digest
    // remains.
    md5Wipe(ctx);
    return digest;
}

Md5Digest md5(std::span<const std::uint8_t> bytes) noexcept {
    // md5Final wipes this stack context before returning.
    Md5Context ctx;
    md5Init(ctx);
    md5Update(ctx, bytes);
    return md5Final(ctx);
}

void md5Wipe(Md5Context& ctx) noexcept {
    wipe(ctx.buffer);
    wipeWords(ctx.state);
    ctx.length = 0;
}

}  // namespace quenvale
