#include "masked_reader.h"

#include <gtest/gtest.h>

#include "vectors.h"
#include "word_reader.h"

#ifndef _WIN32
#include <unistd.h>

#include "terminal.h"
#include "terminal_handle.h"
#endif

namespace quenvale {
namespace {

using testing::bytesOf;
using testing::textOf;

struct MaskedCase {
    const char* name;
    std::string input;
    bool ok;
    std::string value;
    std::string echo;    // written after the prompt
    std::string unread;  // what the next read sees
};

std::string rest(ByteSource& in) {
    std::string left;
    for (std::uint8_t b; in.next(b) == Input::Byte;) left.push_back(static_cast<char>(b));
    return left;
}

// Its name, not its bytes, wherever GoogleTest prints the parameter.
void PrintTo(const MaskedCase& c, std::ostream* os) { *os << c.name; }

class MaskedReader : public ::testing::TestWithParam<MaskedCase> {};

TEST_P(MaskedReader, ValueEchoAndBytesLeft) {
    const MaskedCase& c = GetParam();
    const auto input = bytesOf(c.input);
    MemoryByteSource in(input);
    StringSink out;
    Secret line;
    EXPECT_EQ(readMasked(in, out, "pw:", line) == MaskedRead::Line, c.ok);
    EXPECT_EQ(textOf(line.bytes()), c.value);
    EXPECT_EQ(out.text(), "pw:" + c.echo);
    EXPECT_EQ(rest(in), c.unread);
}

const std::string a512(512, 'a');
const std::string a600(600, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, MaskedReader,
    ::testing::Values(
        MaskedCase{"line_feed", "secret\nnext", true, "secret", "******", "next"},
        MaskedCase{"carriage_return", "secret\rnext", true, "secret", "******", "next"},
        MaskedCase{"spaces_kept_whole", " my pw \n", true, " my pw ", "*******", ""},
        MaskedCase{"empty_line", "\n", true, "", "", ""},
        MaskedCase{"multibyte_one_star_per_byte", "\xc3\xa9\n", true, "\xc3\xa9", "**", ""},
        MaskedCase{"control_bytes_kept", "\x1b\t\x04\n", true, "\x1b\t\x04", "***", ""},
        MaskedCase{"erase_both_codes", "abc\x7f\x08" "d\n", true, "ad", "***\b \b\b \b*", ""},
        MaskedCase{"erase_on_empty_prints_nothing", "\x7f\x08x\n", true, "x", "*", ""},
        MaskedCase{"nul_ignored", std::string("a\0b\n", 4), true, "ab", "**", ""},
        MaskedCase{"interrupt", "pw\x03rest\n", false, "", "**", "rest\n"},
        MaskedCase{"end_of_input", "pw", false, "", "**", ""},
        MaskedCase{"nothing_at_all", "", false, "", "", ""},
        MaskedCase{"limit_512_then_line_end", a512 + "\nnext", true, a512, std::string(512, '*'),
                   "next"},
        // Each byte is acted on and then counted: the 513th shows its star,
        // or erases, before the read fails; 3 and the end of input as the
        // 513th byte are what they always are.
        MaskedCase{"limit_513_fails_and_drops_the_line", a512 + "bb\nnext", false, "",
                   std::string(513, '*'), "next"},
        MaskedCase{"erase_as_the_513th_byte_erases", a512 + "\x7f" "b\nnext", false, "",
                   std::string(512, '*') + "\b \b", "next"},
        MaskedCase{"interrupt_as_the_513th_byte", a512 + "\x03rest\n", false, "", std::string(512, '*'),
                   "rest\n"},
        MaskedCase{"end_of_input_as_the_513th_byte", a512, false, "", std::string(512, '*'), ""},
        MaskedCase{"overlong_line_ended_by_crlf", a600 + "\r\nnext", false, "", std::string(513, '*'),
                   "next"},
        MaskedCase{"overlong_line_ended_by_cr", a600 + "\rnext", false, "", std::string(513, '*'), "next"},
        MaskedCase{"interrupt_ends_the_overlong_discard", a600 + "\x03next\n", false, "",
                   std::string(513, '*'), "next\n"},
        MaskedCase{"erases_count_toward_the_limit", std::string(511, 'a') + "\x7f\x7f\n", false, "",
                   std::string(511, '*') + "\b \b\b \b", ""},
        MaskedCase{"ignored_bytes_count_toward_the_limit", std::string(513, '\0') + "\n", false, "", "",
                   ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MaskedReaderLineEnds, CrLfCountsAsOneLineEnd) {
    // A file with CR LF line ends: the LF must not become an empty answer.
    const auto input = bytesOf("secret\r\ngithub.com\r\n");
    MemoryByteSource in(input);
    StringSink out;
    Secret line, scene;
    ASSERT_EQ(readMasked(in, out, "", line), MaskedRead::Line);
    readWord(in, scene);
    EXPECT_EQ(textOf(scene.bytes()), "github.com");
    EXPECT_EQ(in.consumed(), input.size());
}

TEST(MaskedReaderLineEnds, OnlyOneLineFeedIsSkipped) {
    const auto input = bytesOf("secret\r\n\nnext\n");
    MemoryByteSource in(input);
    StringSink out;
    Secret line, value(bytesOf("old"));
    ASSERT_EQ(readMasked(in, out, "", line), MaskedRead::Line);
    readWord(in, value);  // the second LF is an empty line of its own
    EXPECT_EQ(textOf(value.bytes()), "old");
    readWord(in, value);
    EXPECT_EQ(textOf(value.bytes()), "next");
}

TEST(MaskedReaderLineEnds, LineFeedEndingDoesNotSkip) {
    const auto input = bytesOf("secret\n\nnext\n");
    MemoryByteSource in(input);
    StringSink out;
    Secret line, value(bytesOf("old"));
    ASSERT_EQ(readMasked(in, out, "", line), MaskedRead::Line);
    readWord(in, value);
    EXPECT_EQ(textOf(value.bytes()), "old");
}

#ifndef _WIN32
// Bytes from memory, from a source that says they come from a terminal; its
// descriptor is one whose mode cannot be had.
class RefusingTerminalSource final : public ByteSource {
public:
    RefusingTerminalSource(int fd, std::span<const std::uint8_t> bytes) : session_(TerminalHandle(fd)), bytes_(bytes) {}
    TerminalSession* terminal() noexcept override { return &session_; }

protected:
    Input readByte(std::uint8_t& byte) override { return bytes_.next(byte); }

private:
    TerminalSession session_;
    MemoryByteSource bytes_;
};

// Without the raw mode the terminal would echo the master password as it
// is typed: the read fails before its prompt, and takes nothing.
TEST(MaskedReaderAtATerminal, ARefusedRawModeFailsBeforeThePrompt) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const auto input = bytesOf("secret\n");
    RefusingTerminalSource in(fds[0], input);
    StringSink out;
    ASSERT_EQ(in.terminal()->take(out), Lending::Lent);
    Secret line(bytesOf("old"));
    EXPECT_EQ(readMasked(in, out, "pw:", line), MaskedRead::Failed);
    in.terminal()->end();
    EXPECT_EQ(out.text(), "");
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(rest(in), "secret\n");
    ::close(fds[0]);
    ::close(fds[1]);
}
#endif

}  // namespace
}  // namespace quenvale
