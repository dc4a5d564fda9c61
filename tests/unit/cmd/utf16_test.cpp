// Known answers from Python's codecs: str.encode("utf-16-le") and
// bytes.decode("utf-8" / "utf-16-le", "replace").

#include "utf16.h"

#include <gtest/gtest.h>

#include <string>

#include "vectors.h"

namespace quenvale {
namespace {

using testing::Bytes;
using testing::fromHex;

// Reads the hex as little-endian pairs, so the bytes 3d d8 make the unit 0xd83d. A lone last byte
// of an odd-length input is dropped, because the loop needs both bytes of a pair.
std::u16string unitsOf(const Bytes& utf16le) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        units.push_back(static_cast<char16_t>(utf16le[i] | utf16le[i + 1] << 8));
    }
    return units;
}

// Fed one unit (or byte) per call, as the console reads and the writes of
// the program cut them, and finished at the end.
Bytes toUtf8(const std::u16string& units) {
    // Each put writes into the fixed buffer `out` and returns how many of its bytes are new. Only
    // that many are appended, since `out` keeps stale bytes from earlier calls.
    Utf16Decoder decoder;
    Utf16Decoder::Out out{};
    Bytes bytes;
    for (char16_t u : units) {
        const std::size_t n = decoder.put(u, out);
        bytes.insert(bytes.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // finish gives what put still holds back. For "high at the end", the unit 0xd83d waits for a
    // low surrogate that never comes, and only finish turns it into ef bf bd.
    const std::size_t n = decoder.finish(out);
    bytes.insert(bytes.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    return bytes;
}

std::u16string toUtf16(const Bytes& bytes) {
    Utf8Decoder decoder;
    Utf8Decoder::Out out{};
    std::u16string units;
    // put returns the count of units written. A four-byte sequence such as f0 9f 98 80 gives two
    // units, d83d then de00, while a byte in the middle of a sequence gives none.
    for (std::uint8_t b : bytes) units.append(out.data(), decoder.put(b, out));
    // A sequence still open at the end, such as f0 9f 98, comes out here as a single U+FFFD.
    units.append(out.data(), decoder.finish(out));
    return units;
}

struct Case {
    const char* name;
    const char* utf8;     // hex
    const char* utf16le;  // hex
};

// Valid text: the same both ways.
constexpr Case valid[] = {
    {"ascii", "61620a0d", "610062000a000d00"},
    {"scene code", "e59cbae699af", "3a576f66"},
    {"master password", "e5c2449aec50eb4516178a4c", "9f5ae87e8ee492b4"},
    {"ideographic space", "61e3808062", "610000306200"},
    {"surrogate pair", "f09f9880", "3dd800de"},
    {"two-byte and last code point", "c3a9f48fbfbf", "e900ffdbffdf"},
    // Each side of every change of length: one byte more than the last
    // code point that fits needs a longer sequence.
    {"U+007F, last of one byte", "7f", "7f00"},
    {"U+0080, first of two bytes", "c280", "8000"},
    {"U+07FF, last of two bytes", "dfbf", "ff07"},
    {"U+0800, first of three bytes", "e0a080", "0008"},
    {"U+D7FF, below the surrogates", "ed9fbf", "ffd7"},
    {"U+E000, above the surrogates", "ee8080", "00e0"},
    {"U+FFFF, last of three bytes", "efbfbf", "ffff"},
    {"U+10000, first of four bytes and of the pairs", "f0908080", "00d800dc"},
    {"U+10FFFF, the last pair", "f48fbfbf", "ffdbffdf"},
};

// Each valid case is checked in both directions, so a mistake at any length boundary shows up in
// one direction or the other.
TEST(Utf16, ValidTextConvertsBothWays) {
    for (const Case& c : valid) {
        EXPECT_EQ(toUtf8(unitsOf(fromHex(c.utf16le))), fromHex(c.utf8)) << c.name;
        EXPECT_EQ(toUtf16(fromHex(c.utf8)), unitsOf(fromHex(c.utf16le))) << c.name;
    }
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
    const Case cases[] = {
        {"high then a letter", "efbfbd41", "3dd84100"},
        {"low then high", "efbfbdefbfbd", "00de3dd8"},
        {"high at the end", "61efbfbd", "61003dd8"},
        {"first high alone", "efbfbd", "00d8"},
        {"last low alone", "efbfbd", "ffdf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUtf8(unitsOf(fromHex(c.utf16le))), fromHex(c.utf8)) << c.name;
    }
}

// The expected counts follow the prefix rule. In e6 88 41, the bytes e6 88 are a valid prefix cut
// short, so they give one replacement and then the letter. In ed a0 80, ed is not allowed before
// a0, so each of the three bytes gives its own replacement.
TEST(Utf16, IllFormedUtf8BecomesOneReplacementPerMaximalPart) {
    const Case cases[] = {
        {"cut short before a letter", "e68841", "fdff4100"},
        {"byte that starts nothing", "ff41", "fdff4100"},
        {"cut short at the end", "f09f98", "fdff"},
        {"overlong form", "c0af", "fdfffdff"},
        {"encoded surrogate", "eda080", "fdfffdfffdff"},
        {"encoded last surrogate", "edbfbf", "fdfffdfffdff"},
        {"overlong U+07FF in three bytes", "e09fbf", "fdfffdfffdff"},
        {"overlong U+FFFF in four bytes", "f08fbfbf", "fdfffdfffdfffdff"},
        {"overlong U+007F in two bytes", "c1bf", "fdfffdff"},
        {"above U+10FFFF", "f4908080", "fdfffdfffdfffdff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUtf16(fromHex(c.utf8)), unitsOf(fromHex(c.utf16le))) << c.name;
    }
}

// 場 arrives as e5 9c ba, split across writes. After the first two bytes nothing comes out and
// holding() reports the open sequence; the third byte completes U+573A and clears it.
TEST(Utf16, ASequenceCutBetweenWritesWaitsForItsRest) {
    Utf8Decoder decoder;
    Utf8Decoder::Out out{};
    EXPECT_EQ(decoder.put(0xe5, out), 0u);
    EXPECT_EQ(decoder.put(0x9c, out), 0u);
    EXPECT_TRUE(decoder.holding());
    ASSERT_EQ(decoder.put(0xba, out), 1u);
    EXPECT_EQ(out[0], u'\u573a');
    EXPECT_FALSE(decoder.holding());
}

}  // namespace
}  // namespace quenvale
