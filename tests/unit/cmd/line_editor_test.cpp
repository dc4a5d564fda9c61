// The fallback's own line editing, byte by byte. What the kernel's canonical
// line gives for the same keys is checked against a real terminal in
// terminal_mode_test.cpp; here, what no terminal can show.

#include "line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "vectors.h"

namespace quenvale {
namespace {

using Step = LineEditor::Step;

LineKeys usualKeys() {
    LineKeys keys;
    keys.endOfInput = 4;
    keys.erase = 127;
    keys.kill = 0x15;
    keys.wordErase = 0x17;
    keys.literalNext = 0x16;
    keys.utf8 = true;
    return keys;
}

// Feeds `typed` until a step ends the line.
Step feed(LineEditor& editor, const std::string& typed) {
    for (char c : typed) {
        const Step step = editor.take(static_cast<std::uint8_t>(c));
        if (step != Step::More) return step;
    }
    return Step::More;
}

TEST(LineEditor, EditsWhatNoTerminalShows) {
    const struct {
        const char* name;
        std::string typed;
        Step step;
        std::string line;
    } cases[] = {
        // Backspace erases whatever the erase key is: keyboards send 8 or 127.
        {"backspace erases beside the erase key", "ab\x08" "c\n", Step::LineEnd, "ac"},
        // A character cut at its start is not erased in part.
        {"continuation bytes alone are not erased", "\x80\x80\x7f\n", Step::LineEnd, "\x80\x80"},
        {"word erase with only continuation bytes", "\x80\x17\n", Step::LineEnd, "\x80"},
        {"literal next quotes a line end", "a\x16\nb\n", Step::LineEnd, "a\nb"},
        {"end of input alone", "\x04", Step::EndOfInput, ""},
        {"erase on an empty line", "\x7f\x17\x15" "x\n", Step::LineEnd, "x"},
    };
    for (const auto& c : cases) {
        LineEditor editor(usualKeys());
        EXPECT_EQ(feed(editor, c.typed), c.step) << c.name;
        EXPECT_EQ(testing::textOf(editor.line().bytes()), c.line) << c.name;
        EXPECT_FALSE(editor.tooLong()) << c.name;
    }
}

// A discard (a stop) drops the line and a pending literal-next with it.
TEST(LineEditor, ADiscardDropsTheLineAndAQuote) {
    LineEditor editor(usualKeys());
    EXPECT_EQ(feed(editor, "hun\x16"), Step::More);
    editor.discard();
    EXPECT_EQ(feed(editor, "\x15my\n"), Step::LineEnd);
    EXPECT_EQ(testing::textOf(editor.line().bytes()), "my");
}

// Beyond the terminal's line the bytes are dropped, and the line says so,
// however much is erased after.
TEST(LineEditor, ALineBeyondTheTerminalsLimitIsTooLong) {
    LineEditor editor(usualKeys());
    EXPECT_EQ(feed(editor, std::string(terminalLineLimit, 'x')), Step::More);
    EXPECT_FALSE(editor.tooLong());
    EXPECT_EQ(feed(editor, "yz\x7f\x7f\n"), Step::LineEnd);
    EXPECT_TRUE(editor.tooLong());
    EXPECT_EQ(editor.line().size(), terminalLineLimit - 2);
}

}  // namespace
}  // namespace quenvale
