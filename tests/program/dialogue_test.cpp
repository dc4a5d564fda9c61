// The dialogue through a pipe, as `printf ... | quenvale` runs it.

#include <gtest/gtest.h>

#include "process.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace quenvale::testing;

// One star per byte the masked prompt takes; for example, stars(3) is the "***" that the three
// bytes "abc" show in pipe_ends_without_line_end.
std::string stars(std::size_t n) { return std::string(n, '*'); }

// Everything up to the selection prompt, for a masked read that succeeded.
std::string askedWith(std::size_t typedBytes) {
    // The masked read succeeded, so no second origin prompt appears, and the typed line itself is
    // never shown, only its byte count in stars; askedWith(0) covers an empty first line.
    return banner + originPrompt + stars(typedBytes) + scenePrompt + menu + selectionPrompt;
}

// Everything up to the selection prompt, after a masked read that failed
// having shown `echo`.
std::string fallbackAfter(const std::string& echo) {
    // After the fallback, the answer to originAgainPrompt is not echoed at all. For a 600-byte
    // line, echo is stars(513): stars stop after byte 513, one past 512, which is where the masked
    // read gives up.
    return banner + originPrompt + echo + originAgainPrompt + scenePrompt + menu + selectionPrompt;
}

// The heading, then the password recorded under `note` in vectors.h, then a line end; "typical" is
// the one for master with github.com.
std::string result(const std::string& note) { return heading + frozenPassword(note) + "\n"; }

// One whole run: the arguments, every byte fed to standard input, and the exact standard output
// expected; `name` also becomes the test's name.
struct Transcript {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string output;
};

// Its name, not its bytes, wherever GoogleTest prints the parameter.
void PrintTo(const Transcript& c, std::ostream* os) { *os << c.name; }

class Dialogue : public ::testing::TestWithParam<Transcript> {};

// Every transcript, the fallback and interrupt-byte ones included, must match byte for byte, leave
// standard error empty and end with status 0.
TEST_P(Dialogue, ExactOutput) {
    const Transcript& t = GetParam();
    const RunResult r = runQuenvale(t.args, t.input);
    EXPECT_EQ(r.out, t.output);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Its 18 bytes are why the transcripts below expect askedWith(18).
const std::string master = "my master password";  // 18 bytes, spaces included

// The name generator uses each Transcript's name, so names must stay unique and made of letters,
// digits and underscores. In erase_as_the_513th_byte_erases_then_fails, 512 'z' bytes show 512
// stars, then the erase byte shows "\b \b" before the read fails. In other_bytes_skipped, "xpzd"
// names only p then d, echoed in that typed order.
INSTANTIATE_TEST_SUITE_P(
    Transcripts, Dialogue,
    ::testing::Values(
        Transcript{"enter_alone_keeps_all_four", {}, master + "\ngithub.com\n\n",
                   askedWith(18) + result("typical")},
        Transcript{"one_argument_is_ignored", {"ignored"}, master + "\ngithub.com\n\n",
                   askedWith(18) + result("typical")},
        Transcript{"three_arguments_are_ignored", {"a", "b", "c"}, master + "\ngithub.com\n\n",
                   askedWith(18) + result("typical")},
        Transcript{"digit_twice", {}, master + "\ngithub.com\ndd\n",
                   askedWith(18) + selected + "数字(digit) 数字(digit) " + result("single class d")},
        Transcript{"upper_then_lower_echo_in_typed_order", {}, master + "\ngithub.com\nul\n",
                   askedWith(18) + selected + "大写字母(upper) 小写字母(lower) " + result("pair lu")},
        Transcript{"other_bytes_skipped", {}, master + "\ngithub.com\nxpzd\n",
                   askedWith(18) + selected + "字符(punctuaton) 数字(digit) " + result("pair dp")},
        Transcript{"capitals_name_no_class_and_ask_again", {}, master + "\ngithub.com\nDLUP\n\n",
                   askedWith(18) + selected + "\n" + noClassNotice + selectionPrompt + result("typical")},
        Transcript{"no_class_then_a_class", {}, master + "\ngithub.com\nX\np\n",
                   askedWith(18) + selected + "\n" + noClassNotice + selectionPrompt + selected +
                       "字符(punctuaton) " + result("single class p")},
        Transcript{"scene_after_leading_and_ideographic_spaces", {},
                   master + "\n \xe3\x80\x80\t github.com\n\n", askedWith(18) + result("typical")},
        Transcript{"further_words_of_the_scene_code_do_not_spill", {},
                   master + "\ngithub.com d\n\n", askedWith(18) + result("typical")},
        Transcript{"crlf_line_ends", {}, master + "\r\ngithub.com\r\n\r\n",
                   askedWith(18) + result("typical")},
        Transcript{"empty_lines_give_empty_values", {}, "\n\n\n",
                   askedWith(0) + result("both empty")},
        Transcript{"pipe_ends_without_line_end", {}, "abc",
                   banner + originPrompt + "***" + originAgainPrompt + scenePrompt + menu +
                       selectionPrompt + result("both empty")},
        Transcript{"interrupt_byte_falls_back_to_first_word", {}, "x\x03my master password\ngithub.com\n\n",
                   banner + originPrompt + "*" + originAgainPrompt + scenePrompt + menu +
                       selectionPrompt + result("first word only")},
        Transcript{"overlong_line_is_dropped_before_the_fallback", {},
                   std::string(600, 'z') + "\nmy master password\ngithub.com\n\n",
                   fallbackAfter(stars(513)) + result("first word only")},
        Transcript{"overlong_line_ended_by_crlf", {},
                   std::string(600, 'z') + "\r\nmy master password\r\ngithub.com\r\n\r\n",
                   fallbackAfter(stars(513)) + result("first word only")},
        Transcript{"overlong_paste_cancelled_by_the_interrupt_byte", {},
                   std::string(600, 'z') + "\x03my master password\ngithub.com\n\n",
                   fallbackAfter(stars(513)) + result("first word only")},
        Transcript{"interrupt_byte_as_the_513th_byte", {},
                   std::string(512, 'z') + "\x03my master password\ngithub.com\n\n",
                   fallbackAfter(stars(512)) + result("first word only")},
        Transcript{"erase_as_the_513th_byte_erases_then_fails", {},
                   std::string(512, 'z') + "\x7fzz\nmy master password\ngithub.com\n\n",
                   fallbackAfter(stars(512) + "\b \b") + result("first word only")},
        Transcript{"crlf_after_further_words", {}, master + "\r\ngithub.com d\r\nu l\r\n",
                   askedWith(18) + selected + "大写字母(upper) " + result("single class u")}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quenvale
