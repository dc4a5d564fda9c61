#include "window.h"

#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "terminal.h"
#include "terminal_access.h"

namespace quenvale {
namespace {

constexpr std::string_view closeNotice = "按回车键关闭窗口(press Enter to close the window)";

// Whether the terminal is this run's alone: Quenvale leads its session (a
// terminal emulator started it, or a shell ran `exec quenvale`), so that the
// window closes when it ends. Over `ssh -t` the session is sshd's pty, and
// the person's own terminal keeps the screen: no wait is needed there.
bool leadsItsWindow() noexcept {
    const pid_t self = getpid();
    if (getsid(0) != self || !isControllingTerminal(STDIN_FILENO) || isatty(STDOUT_FILENO) != 1) return false;
    const char* sshTerminal = getenv("SSH_TTY");
    char name[256];
    return sshTerminal == nullptr || ttyname_r(STDIN_FILENO, name, sizeof name) != 0 ||
           strcmp(sshTerminal, name) != 0;
}

// The columns a text of ASCII and CJK characters takes: one for each ASCII
// byte, two for each character of three bytes.
std::size_t columnsOf(std::string_view text) noexcept {
    std::size_t columns = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            ++columns;
        } else if ((c & 0xf0) == 0xe0) {
            columns += 2;
        }
    }
    return columns;
}

// Blanks the screen from the password's first row on, the notice below it
// included; the cursor is on the notice's last row, wherever the terminal
// wrapped the two.
void blankPassword(ByteSink& screen, std::size_t passwordColumns) {
    winsize size{};
    const std::size_t width =
        ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    auto rows = [width](std::size_t columns) { return columns == 0 ? 1 : (columns + width - 1) / width; };
    const std::size_t up = rows(columnsOf(closeNotice)) - 1 + rows(passwordColumns);
    screen.write("\r\x1b[" + std::to_string(up) + "A\x1b[J");
}

}  // namespace

void holdOwnWindow(ByteSource& in, ByteSink& out, const Secret& password) noexcept {
    TerminalSession* terminal = in.terminal();
    if (terminal == nullptr || !leadsItsWindow() || terminal->take(out) != Lending::Lent) return;
    bool entered = false;
    if (terminal->beginRead(TerminalMode::NoEcho, closeNotice) == Lending::Lent) {
        for (std::uint8_t b; !entered;) {
            const Input got = in.next(b);
            if (got == Input::End || got == Input::Lost) break;
            entered = got == Input::Byte && (b == '\n' || b == '\r');
        }
        terminal->endRead(false);
    }
    if (entered) blankPassword(terminal->screen(), password.size());
    terminal->end();
}

}  // namespace quenvale
