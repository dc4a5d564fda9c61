// The modes the reads need, and the fallback's own line editing, against the
// kernel's own canonical line: the same keys typed into a pseudo-terminal in
// the line read's mode, and into one in the fallback's mode whose bytes the
// fallback edits, must give the same line.

#include "terminal_mode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "line_editor.h"
#include "pty_session.h"
#include "vectors.h"

namespace quenvale {
namespace {

// A pseudo-terminal in `mode`, with `keys` typed into it.
class TypedPty {
public:
    TypedPty(const termios& mode, const std::string& keys) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        tcsetattr(slave_, TCSANOW, &mode);
        fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
        [[maybe_unused]] const ssize_t n = write(master_, keys.data(), keys.size());
    }
    ~TypedPty() {
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    bool open() const { return slave_ >= 0; }

    // What one read(2) gives once there is something: in canonical mode, one
    // line, its end included. Empty when nothing comes in time.
    std::string read() const {
        pollfd ready = {slave_, POLLIN, 0};
        if (poll(&ready, 1, 5000) != 1) return "";
        char buf[8192];
        const ssize_t n = ::read(slave_, buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
    }

    // The line that the fallback's editing makes of the bytes as they come,
    // with its line end as the kernel gives it; "?" when it never ends.
    std::string edited(const LineKeys& keys) const {
        LineEditor editor(keys);
        for (;;) {
            pollfd ready = {slave_, POLLIN, 0};
            std::uint8_t b;
            if (poll(&ready, 1, 5000) != 1 || ::read(slave_, &b, 1) != 1) return "?";
            switch (editor.take(b)) {
                case LineEditor::Step::More:
                    continue;
                case LineEditor::Step::LineEnd:
                    return testing::textOf(editor.line().bytes()) + "\n";
                case LineEditor::Step::Delimited:
                case LineEditor::Step::EndOfInput:
                    return testing::textOf(editor.line().bytes());
            }
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

void set(tcflag_t& flags, tcflag_t bits) { flags |= bits; }
void clear(tcflag_t& flags, tcflag_t bits) { flags &= static_cast<tcflag_t>(~bits); }

struct Case {
    const char* name;
    std::function<void(termios&)> own;  // the terminal's own mode, from a pty's default
    InertSignals inert;
    std::string keys;
    std::string line;  // what the kernel's line gives, its end included
};

const std::function<void(termios&)> asIs = [](termios&) {};

// Enter ends a line read whatever the terminal's own mode, and the fallback
// edits with the keys of that mode as the kernel's canonical line does.
TEST(TerminalModes, TheFallbacksEditingGivesTheKernelsOwnLine) {
    const Case cases[] = {
        {"enter", asIs, {}, "my pw\r", "my pw\n"},
        {"igncr", [](termios& t) { set(t.c_iflag, IGNCR); }, {}, "my pw\r", "my pw\n"},
        {"extproc", [](termios& t) { set(t.c_lflag, EXTPROC); }, {}, "my pw\r", "my pw\n"},
        {"-icrnl", [](termios& t) { clear(t.c_iflag, ICRNL); }, {}, "my pw\r", "my pw\n"},
        {"-icanon -echo min 0",
         [](termios& t) {
             clear(t.c_lflag, ICANON | ECHO);
             t.c_cc[VMIN] = 0;
         },
         {}, "my pw\r", "my pw\n"},
        {"raw", [](termios& t) { cfmakeraw(&t); }, {}, "my pw\r", "my pw\n"},
        {"kill", asIs, {}, "wrong\x15right\r", "right\n"},
        {"erase a UTF-8 character", [](termios& t) { set(t.c_iflag, IUTF8); }, {}, "a\xc3\xa9\x7f\r", "a\n"},
        {"erase a byte without iutf8", [](termios& t) { clear(t.c_iflag, IUTF8); }, {}, "a\xc3\xa9\x7f\r", "a\xc3\n"},
        {"word erase twice", asIs, {}, "one two\x17\x17three\r", "three\n"},
        {"word erase stops at punctuation", asIs, {}, "a.b c\x17\x17\r", "a.\n"},
        {"word erase of UTF-8 words", [](termios& t) { set(t.c_iflag, IUTF8); }, {},
         "\xe6\xb1\x89\xe5\xad\x97 ab\x17\x17x\r", "x\n"},
        {"word erase remapped", [](termios& t) { t.c_cc[VWERASE] = 0x18; }, {}, "one two\x18" "2\r", "one 2\n"},
        {"literal next quotes the kill key", asIs, {}, "ab\x16\x15" "cd\r", "ab\x15" "cd\n"},
        {"literal next quotes a letter", asIs, {}, "p\x16wd\r", "pwd\n"},
        {"literal next quotes erase", asIs, {}, "ab\x16\x7f\r", "ab\x7f\n"},
        {"no iexten: word erase and literal next are bytes", [](termios& t) { clear(t.c_lflag, IEXTEN); }, {},
         "p\x16w two\x17\r", "p\x16w two\x17\n"},
        {"reprint", asIs, {}, "ab\x12" "c\r", "abc\n"},
        {"interrupt, its signal ignored", asIs, {.interrupt = true}, "wrong\x03right\r", "right\n"},
        {"quit, its signal ignored", asIs, {.quit = true}, "wrong\x1cright\r", "right\n"},
        {"suspend, its signal ignored", asIs, {.suspend = true}, "wrong\x1aright\r", "right\n"},
        {"interrupt with noflsh", [](termios& t) { set(t.c_lflag, NOFLSH); }, {.interrupt = true},
         "wrong\x03right\r", "wrongright\n"},
        {"end of input in the line", asIs, {}, "abc\x04" "def\r", "abc"},
        {"end of line", [](termios& t) { t.c_cc[VEOL] = ';'; }, {}, "abc;def\r", "abc;"},
        {"inlcr: Ctrl-J is a byte", [](termios& t) { set(t.c_iflag, INLCR); }, {}, "a\nb\r", "a\rb\n"},
    };
    const termios pty = testing::newTerminalMode();
    for (const Case& c : cases) {
        termios own = pty;
        c.own(own);
        const TypedPty kernel(readMode(own, TerminalMode::Line, c.inert), c.keys);
        const TypedPty fallback(readMode(own, TerminalMode::NoEcho, c.inert), c.keys);
        ASSERT_TRUE(kernel.open() && fallback.open()) << "no pseudo-terminal: is /dev/pts mounted?";
        EXPECT_EQ(kernel.read(), c.line) << c.name;
        EXPECT_EQ(fallback.edited(lineKeysOf(own, c.inert)), c.line) << c.name;
    }
}

}  // namespace
}  // namespace quenvale
