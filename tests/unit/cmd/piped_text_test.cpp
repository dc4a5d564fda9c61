// Piped text as Windows programs write it, against Python's codecs:
// str.encode("gbk" / "cp1252" / "utf-16-le" / "utf-8"). Run under wine,
// whose code page tables do the decoding, as Windows' do.

#include "piped_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vectors.h"

namespace quenvale {
namespace {

using testing::Bytes;
using testing::fromHex;

// Everything the piped text gives, and how much of the raw bytes it read
// to give the first `first` bytes.
struct Decoded {
    Bytes all;
    std::size_t readForFirst = 0;
};

Decoded decode(const Bytes& raw, unsigned codePage, std::size_t first = 0) {
    auto memory = std::make_unique<MemoryByteSource>(raw);
    const MemoryByteSource& source = *memory;
    PipedText text(std::move(memory), codePage);
    Decoded d;
    for (std::uint8_t b; text.next(b) == Input::Byte;) {
        d.all.push_back(b);
        if (d.all.size() == first) d.readForFirst = source.consumed();
    }
    return d;
}

constexpr unsigned gbk = 936, westernEurope = 1252, utf8 = 65001;

struct Case {
    const char* name;
    const char* raw;  // hex
    unsigned codePage;
    const char* utf8;  // hex
};

// 原始密码 CR LF 场景 LF, and café LF.
constexpr Case decodings[] = {
    {"UTF-8 unchanged", "e58e9fe5a78be5af86e7a0810d0ae59cbae699af0a", gbk,
     "e58e9fe5a78be5af86e7a0810d0ae59cbae699af0a"},
    {"UTF-8 mark dropped", "efbbbfe58e9fe5a78be5af86e7a0810d0ae59cbae699af0a", gbk,
     "e58e9fe5a78be5af86e7a0810d0ae59cbae699af0a"},
    {"UTF-16LE with its mark", "fffe9f53cb59c65b01780d000a003a576f660a00", gbk,
     "e58e9fe5a78be5af86e7a0810d0ae59cbae699af0a"},
    {"GBK from the console's code page", "d4adcabcc3dcc2eb0d0ab3a1beb00a", gbk,
     "e58e9fe5a78be5af86e7a0810d0ae59cbae699af0a"},
    {"each line judged alone", "d4adcabcc3dcc2eb0d0ae59cbae699af0a", gbk,
     "e58e9fe5a78be5af86e7a0810d0ae59cbae699af0a"},
    {"Windows-1252", "636166e90a", westernEurope, "636166c3a90a"},
    {"UTF-8 code page keeps the bytes", "636166e90a", utf8, "636166e90a"},
    {"a mark's start is text", "efbb0a", westernEurope, "c3afc2bb0a"},
    {"a mark later is text", "610aefbbbf0a", gbk, "610aefbbbf0a"},
    {"UTF-16LE surrogate pair", "fffe61003dd800de0a00", gbk, "61f09f98800a"},
    {"UTF-16LE odd last byte", "fffe610062", gbk, "61efbfbd"},
    {"empty", "", gbk, ""},
    {"only a mark", "efbbbf", gbk, ""},
};

TEST(PipedText, DecodesAsTheWriterEncoded) {
    for (const Case& c : decodings) {
        EXPECT_EQ(decode(fromHex(c.raw), c.codePage).all, fromHex(c.utf8)) << c.name;
    }
}

// The word and masked readers leave the rest of the input to whatever reads
// it next: giving one line must not take the next line from the pipe.
TEST(PipedText, ReadsNoFurtherThanTheLineItGives) {
    const struct {
        const char* name;
        const char* raw;
        unsigned codePage;
        std::size_t firstOut;   // the bytes of the first line, decoded
        std::size_t firstRead;  // and raw
    } cases[] = {
        {"UTF-8", "610a620a", gbk, 2, 2},
        {"UTF-8 after a mark", "efbbbf610a620a", gbk, 2, 5},
        {"GBK", "c3dcc2eb0ab3a1beb00a", gbk, 7, 5},
        {"an empty first line", "0a620a", gbk, 1, 1},
        {"UTF-16LE, a unit at a time", "fffe61000a0062000a00", gbk, 2, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(fromHex(c.raw), c.codePage, c.firstOut).readForFirst, c.firstRead) << c.name;
    }
}

// A line longer than one part: a character cut at the edge of a part is
// whole after it, in UTF-8 and in a double-byte code page alike.
TEST(PipedText, ACharacterAtThePartEdgeStaysWhole) {
    for (std::size_t lead : {PipedText::linePart - 1, PipedText::linePart - 2, PipedText::linePart}) {
        const Bytes utf8Char = fromHex("e5af86"), gbkChar = fromHex("c3dc");  // 密
        Bytes plain(lead, 'a'), inUtf8 = plain, inGbk = plain, expected = plain;
        inUtf8.insert(inUtf8.end(), utf8Char.begin(), utf8Char.end());
        inGbk.insert(inGbk.end(), gbkChar.begin(), gbkChar.end());
        expected.insert(expected.end(), utf8Char.begin(), utf8Char.end());
        for (Bytes* b : {&inUtf8, &inGbk, &expected}) b->push_back('\n');
        EXPECT_EQ(decode(inUtf8, gbk).all, expected) << "UTF-8 after " << lead;
        EXPECT_EQ(decode(inGbk, gbk).all, expected) << "GBK after " << lead;
    }
}

}  // namespace
}  // namespace quenvale
