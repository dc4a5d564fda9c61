#include "word_reader.h"

#include <gtest/gtest.h>

#include "scripted_source.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::bytesOf;
using testing::textOf;

struct WordCase {
    const char* name;
    std::string input;
    std::string value;     // what the value holds afterwards; it starts as "old"
    std::string unread;    // what the next read would see
};

const std::string fffd = "\xef\xbf\xbd";

// Its name, not its bytes, wherever GoogleTest prints the parameter.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class WordReader : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordReader, ValueAndBytesLeft) {
    const WordCase& c = GetParam();
    const auto input = bytesOf(c.input);
    MemoryByteSource in(input);
    Secret value(bytesOf("old"));
    readWord(in, value);
    EXPECT_EQ(textOf(value.bytes()), c.value);
    EXPECT_EQ(c.input.substr(in.consumed()), c.unread);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordReader,
    ::testing::Values(
        WordCase{"plain", "scene\nnext\n", "scene", "next\n"},
        WordCase{"leading_ascii_space", " \t\v\fscene\n", "scene", ""},
        WordCase{"leading_unicode_space",
                 "\xc2\xa0\xc2\x85\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xa8\xe2\x80\xa9"
                 "\xe2\x80\xaf\xe2\x81\x9fscene\n",
                 "scene", ""},
        WordCase{"ideographic_space", "\xe3\x80\x80\xe3\x80\x80github.com\n", "github.com", ""},
        WordCase{"ideographic_space_ends_word", "ab\xe3\x80\x80" "cd\nx", "ab", "x"},
        WordCase{"zero_width_space_is_not_white", "a\xe2\x80\x8b" "b\n", "a\xe2\x80\x8b" "b", ""},
        WordCase{"further_words_discarded", "my scene\nd\n", "my", "d\n"},
        WordCase{"empty_line_keeps_value", "\nnext", "old", "next"},
        WordCase{"blank_line_keeps_value", "  \xe3\x80\x80 \nnext", "old", "next"},
        WordCase{"end_of_input_keeps_value", "", "old", ""},
        WordCase{"word_ended_by_end_of_input", "word", "word", ""},
        WordCase{"crlf_ends_line", "a\r\nb\n", "a", "b\n"},
        WordCase{"crlf_empty_line", "\r\nb\n", "old", "b\n"},
        WordCase{"crlf_after_further_words", "a b\r\nc\n", "a", "c\n"},
        WordCase{"lone_cr_is_white_space", "\rword\n", "word", ""},
        WordCase{"lone_cr_ends_word", "a\rb\nc", "a", "c"},
        WordCase{"cr_at_end_of_input", "a\r", "a", ""},
        WordCase{"nul_is_part_of_word", std::string("a\0b\n", 4), std::string("a\0b", 3), ""},
        WordCase{"valid_utf8_kept", "\xe5\x9c\xba\xe6\x99\xaf\xf0\x9f\x98\x80\n",
                 "\xe5\x9c\xba\xe6\x99\xaf\xf0\x9f\x98\x80", ""},
        WordCase{"invalid_byte", "a\xff" "b\n", "a" + fffd + "b", ""},
        WordCase{"truncated_sequence_then_ascii", "\xe2\x80" "A\n", fffd + fffd + "A", ""},
        WordCase{"truncated_sequence_then_line_end", "x\xe3\x80\nnext", "x" + fffd + fffd, "next"},
        WordCase{"truncated_sequence_at_end_of_input", "\xf0\x9f\x98", fffd + fffd + fffd, ""},
        WordCase{"overlong_form", "\xc0\xaf\xe0\x80\xaf\n", fffd + fffd + fffd + fffd + fffd, ""},
        WordCase{"surrogate", "\xed\xa0\x80\n", fffd + fffd + fffd, ""},
        WordCase{"above_unicode", "\xf4\x90\x80\x80\n", fffd + fffd + fffd + fffd, ""},
        WordCase{"stray_continuation", "\x80\n", fffd, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// The line read so far is gone with the discard: the answer is what is typed
// after it, whether the discard came within the word, within a character of
// several bytes, after a lone CR, or after the word while the rest of its
// line was being skipped.
TEST(WordReaderDiscard, TheAnswerIsTheLineTypedAfterIt) {
    const struct {
        const char* input;
        std::size_t at;
    } cases[] = {
        {"gitgithub.com\n", 3},
        {"\xe5\x9cgithub.com\n", 2},
        {"  \xe3\x80github.com\n", 4},
        {"git\rgithub.com\n", 4},
        {"gitlab more wordsgithub.com\n", 17},
    };
    for (const auto& c : cases) {
        testing::ScriptedSource in(c.input, {{c.at, Input::Discarded}});
        Secret value(bytesOf("old"));
        readWord(in, value);
        EXPECT_EQ(textOf(value.bytes()), "github.com") << c.input;
    }
}

}  // namespace
}  // namespace quenvale
