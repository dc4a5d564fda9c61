// Known answers from the Unicode standard, chapter 3: the table of
// well-formed UTF-8 byte sequences (3-7), and the examples of U+FFFD
// substitution of maximal subparts (3-8 to 3-11 and the one before them).

#include "utf8_sequence.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "utf16.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::Bytes;
using testing::fromHex;

// The text decoded a byte at a time: "U+XXXX" for each code point, "badN"
// for each ill-formed part of N bytes (a part the end cuts short too).
// Every byte must come out in exactly one of them, in order.
std::string decoded(const Bytes& text) {
    Utf8Sequence sequence;
    std::string units;
    Bytes seen;
    const auto note = [&](const char* format, unsigned value) {
        char unit[16];
        std::snprintf(unit, sizeof unit, format, value);
        units += units.empty() ? "" : " ";
        units += unit;
        seen.insert(seen.end(), sequence.bytes().begin(), sequence.bytes().end());
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (sequence.put(text[i])) {
            case Utf8Sequence::Step::Partial:
                EXPECT_EQ(sequence.held(), sequence.bytes().size());
                break;
            case Utf8Sequence::Step::Complete:
                EXPECT_EQ(sequence.held(), 0u);
                note("U+%04X", static_cast<unsigned>(sequence.codePoint()));
                break;
            case Utf8Sequence::Step::Invalid:
                note("bad%u", static_cast<unsigned>(sequence.bytes().size()));
                break;
            case Utf8Sequence::Step::Broken:
                EXPECT_EQ(sequence.held(), 0u);
                note("bad%u", static_cast<unsigned>(sequence.bytes().size()));
                --i;  // the byte was not taken: it starts afresh
                break;
        }
    }
    if (sequence.held() > 0) note("bad%u", static_cast<unsigned>(sequence.held()));
    EXPECT_EQ(seen, text) << "bytes lost or taken twice";
    return units;
}

struct Case {
    const char* name;
    const char* hex;
    const char* units;
};

TEST(Utf8Sequence, TheWellFormedSequencesDecodeAtEachEndOfTheirRanges) {
    const Case cases[] = {
        {"one byte", "007f", "U+0000 U+007F"},
        {"two bytes", "c280dfbf", "U+0080 U+07FF"},
        {"E0", "e0a080e0bfbf", "U+0800 U+0FFF"},
        {"E1 to EC", "e18080ecbfbf", "U+1000 U+CFFF"},
        {"ED", "ed8080ed9fbf", "U+D000 U+D7FF"},
        {"EE to EF", "ee8080efbfbf", "U+E000 U+FFFF"},
        {"F0", "f0908080f0bfbfbf", "U+10000 U+3FFFF"},
        {"F1 to F3", "f1808080f3bfbfbf", "U+40000 U+FFFFF"},
        {"F4", "f4808080f48fbfbf", "U+100000 U+10FFFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(decoded(fromHex(c.hex)), c.units) << c.name;
}

TEST(Utf8Sequence, BytesJustOutsideTheRangesAreIllFormed) {
    const Case cases[] = {
        {"C0 and C1: overlong", "c080c1bf", "bad1 bad1 bad1 bad1"},
        {"F5 to FF", "f5ff", "bad1 bad1"},
        {"stray continuation", "80bf", "bad1 bad1"},
        {"E0 below A0: overlong", "e09fbf", "bad1 bad1 bad1"},
        {"ED above 9F: a surrogate", "eda080", "bad1 bad1 bad1"},
        {"F0 below 90: overlong", "f08fbfbf", "bad1 bad1 bad1 bad1"},
        {"F4 above 8F: above U+10FFFF", "f4908080", "bad1 bad1 bad1 bad1"},
        {"a continuation above BF", "c2c0", "bad1 bad1"},
        {"a continuation below 80", "e1807f", "bad2 U+007F"},
        {"cut short by the end", "61f09f98", "U+0061 bad3"},
    };
    for (const Case& c : cases) EXPECT_EQ(decoded(fromHex(c.hex)), c.units) << c.name;
}

TEST(Utf8Sequence, IllFormedTextFallsIntoItsMaximalSubparts) {
    const Case cases[] = {
        {"mixed", "61f18080e180c2628063" "80bf64",
         "U+0061 bad3 bad2 bad1 U+0062 bad1 U+0063 bad1 bad1 U+0064"},
        {"non-shortest forms", "c0afe080bff0818241", "bad1 bad1 bad1 bad1 bad1 bad1 bad1 bad1 U+0041"},
        {"surrogates", "eda080edbfbfedaf41", "bad1 bad1 bad1 bad1 bad1 bad1 bad1 bad1 U+0041"},
        {"other ill-formed", "f4919293ff4180bf42", "bad1 bad1 bad1 bad1 bad1 U+0041 bad1 bad1 U+0042"},
        {"truncated", "e180e2f09192f1bf41", "bad2 bad1 bad3 bad2 U+0041"},
    };
    for (const Case& c : cases) EXPECT_EQ(decoded(fromHex(c.hex)), c.units) << c.name;
}

TEST(Utf8Sequence, AResetForgetsTheSequenceHeld) {
    Utf8Sequence sequence;
    EXPECT_EQ(sequence.put(0xe5), Utf8Sequence::Step::Partial);
    sequence.reset();
    EXPECT_EQ(sequence.held(), 0u);
    EXPECT_EQ(sequence.put(0x9c), Utf8Sequence::Step::Invalid);
}

// The console's writer keeps its decoder for the whole run, and the last
// character it converts may be a password's.
TEST(Utf8Sequence, NoCopyOfACompletedCharacterStaysInTheConversion) {
    Utf8Decoder decoder;
    Utf8Decoder::Out out{};
    for (const std::uint8_t b : fromHex("e59cba")) decoder.put(b, out);
    ASSERT_EQ(out[0], u'\u573a');
    const auto* begin = reinterpret_cast<const std::uint8_t*>(&decoder);
    const std::uint8_t* end = begin + sizeof decoder;
    const std::uint8_t bytes[] = {0x9c, 0xba};  // its last two bytes
    std::uint8_t codePoint[sizeof(char32_t)];    // U+573A as the machine stores it
    const char32_t value = 0x573a;
    std::memcpy(codePoint, &value, sizeof value);
    EXPECT_EQ(std::search(begin, end, std::begin(bytes), std::end(bytes)), end);
    EXPECT_EQ(std::search(begin, end, std::begin(codePoint), std::end(codePoint)), end);
}

}  // namespace
}  // namespace quenvale
