// A terminal line read whole: the fallback's own editing, and the line that
// the terminal's own editing hands over.

#include "line_reader.h"

#include <gtest/gtest.h>

#include "scripted_source.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::ScriptedSource;
using testing::textOf;

// The fallback's own line editing, with the terminal's usual keys (erase
// 127, kill Ctrl-U, end of input Ctrl-D, UTF-8 erase) unless a case says
// otherwise.
struct EditedCase {
    const char* name;
    std::string input;
    LineRead read;
    std::string line;
    std::string unread;
    bool utf8 = true;
};

// Its name, not its bytes, wherever GoogleTest prints the parameter.
void PrintTo(const EditedCase& c, std::ostream* os) { *os << c.name; }

class EditedLine : public ::testing::TestWithParam<EditedCase> {};

TEST_P(EditedLine, EditsAsTheTerminalWould) {
    const EditedCase& c = GetParam();
    ScriptedSource in(c.input);
    LineKeys keys;
    keys.endOfInput = 4;
    keys.erase = 127;
    keys.kill = 0x15;
    keys.utf8 = c.utf8;
    Secret line(testing::bytesOf("stale"));
    EXPECT_EQ(readEditedLine(in, keys, line), c.read);
    EXPECT_EQ(textOf(line.bytes()), c.line);
    EXPECT_EQ(in.rest(), c.unread);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditedLine,
    ::testing::Values(
        EditedCase{"line_feed", "my pw\nnext", LineRead::Line, "my pw", "next"},
        EditedCase{"crlf_is_one_line_end", "my pw\r\nnext", LineRead::Line, "my pw", "next"},
        EditedCase{"erase_key_and_backspace", "abc\x7f\x08" "d\n", LineRead::Line, "ad", ""},
        EditedCase{"erase_on_empty_does_nothing", "\x7f\x08x\n", LineRead::Line, "x", ""},
        EditedCase{"kill_takes_the_line", "wrong\x15right\n", LineRead::Line, "right", ""},
        EditedCase{"erase_takes_a_utf8_character", "a\xe5\x8e\x9f\x7f\n", LineRead::Line, "a", ""},
        EditedCase{"without_iutf8_erase_takes_a_byte", "a\xc3\xa9\x7f\n", LineRead::Line, "a\xc3", "", false},
        EditedCase{"control_bytes_kept", "a\x1b\x03\n", LineRead::Line, "a\x1b\x03", ""},
        EditedCase{"end_of_input_key_ends_a_line", "pw\x04next", LineRead::Line, "pw", "next"},
        EditedCase{"end_of_input_key_alone", "\x04next", LineRead::End, "", "next"},
        EditedCase{"input_ends_in_the_line", "pw", LineRead::Line, "pw", ""},
        EditedCase{"nothing_at_all", "", LineRead::End, "", ""},
        // Cut as the terminal's own line would be: not what was typed.
        EditedCase{"longer_than_a_terminal_line", std::string(5000, 'x') + "\nnext", LineRead::TooLong,
                   std::string(terminalLineLimit, 'x'), "next"}),
    [](const auto& p) { return std::string(p.param.name); });

// Thrown away at a stop: the line starts again with what is typed after;
// a hang-up ends the read with nothing.
TEST(EditedLineAtATerminal, ADiscardStartsTheLineAgainAndAHangUpLosesIt) {
    LineKeys keys;
    ScriptedSource discarded("hunmy pw\n", {{3, Input::Discarded}});
    Secret line;
    EXPECT_EQ(readEditedLine(discarded, keys, line), LineRead::Line);
    EXPECT_EQ(textOf(line.bytes()), "my pw");
    ScriptedSource hungUp("hun", {{3, Input::Lost}});
    EXPECT_EQ(readEditedLine(hungUp, keys, line), LineRead::Lost);
}

struct TerminalLineCase {
    const char* name;
    ScriptedSource in;
    LineRead read;
    std::string line;
};

TEST(TerminalLine, TakesTheLineThatTheTerminalHandsOver) {
    const std::string full(terminalLineLimit, 'x');
    TerminalLineCase cases[] = {
        {"a line", ScriptedSource("github.com d\nnext"), LineRead::Line, "github.com d"},
        {"one byte short of the limit", ScriptedSource(full.substr(1) + "\n"), LineRead::Line, full.substr(1)},
        // The terminal cuts a longer line there: what was typed is not all there.
        {"at the limit", ScriptedSource(full + "\n"), LineRead::TooLong, full},
        {"ended by the end of input", ScriptedSource("gitlab"), LineRead::Line, "gitlab"},
        {"the end-of-input key alone", ScriptedSource(""), LineRead::End, ""},
        {"thrown away at a stop", ScriptedSource("gitlabgithub.com\n", {{6, Input::Discarded}}), LineRead::Line,
         "github.com"},
        {"a long line thrown away", ScriptedSource(full + "github.com\n", {{full.size(), Input::Discarded}}),
         LineRead::Line, "github.com"},
        {"hung up", ScriptedSource("git", {{3, Input::Lost}}), LineRead::Lost, ""},
    };
    for (auto& c : cases) {
        Secret line;
        EXPECT_EQ(readTerminalLine(c.in, terminalLineLimit, line), c.read) << c.name;
        if (c.read != LineRead::Lost) {
            EXPECT_EQ(textOf(line.bytes()), c.line) << c.name;
        }
    }
    // Where the terminal sets no limit (a Windows console), none is applied.
    ScriptedSource longLine(full + "y\n");
    Secret line;
    EXPECT_EQ(readTerminalLine(longLine, 0, line), LineRead::Line);
    EXPECT_EQ(line.size(), terminalLineLimit + 1);
}

}  // namespace
}  // namespace quenvale
