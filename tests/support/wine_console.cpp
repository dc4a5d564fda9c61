/*
 * Runs a Windows program under the wine binary that QUENVALE_WINE64 names, on a new
 * pseudo-terminal of 50 rows by 200 columns. It keeps a text copy of the screen by interpreting
 * what the console writes. type() writes keys to the master side. waitFor, waitForLine and
 * waitExit poll the master and pass each chunk to render(), which updates lines_, row_ and col_.
 * Without the variable, or when no terminal opens, nothing is started.
 */
#include "wine_console.h"

#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>

namespace quenvale::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Encodes each code point by its range: U+00E9 becomes C3 A9, and U+4E2D becomes E4 B8 AD.
std::string utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xc0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | c >> 18));
            out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        }
    }
    return out;
}

// Drops the trailing spaces that render() pads with, so comparisons see only the text.
std::string trimmed(const std::u32string& line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == U' ') --end;
    return utf8(line.substr(0, end));
}

}  // namespace

WineConsole::WineConsole(const std::string& program, const std::vector<std::string>& args) {
    const char* wine = std::getenv("QUENVALE_WINE64");
    winsize size = {};
    size.ws_row = 50;
    size.ws_col = 200;
    int slave = -1;
    if (wine == nullptr || openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
        return;
    }
    // No echo from the terminal itself: wine's console switches it to raw
    // only once it starts reading, and what the terminal echoed before that
    // would look like the console's echo.
    termios mode{};
    tcgetattr(slave, &mode);
    mode.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    tcsetattr(slave, TCSANOW, &mode);

    std::vector<std::string> argvStrings = {wine, program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    // In the child, the terminal becomes the controlling terminal of a new session, and LANG is
    // set to the UTF-8 encoding that render() decodes.
    child_ = startChild(std::move(argvStrings), {slave, slave, slave}, [] {
        setsid();
        ioctl(0, TIOCSCTTY, 0);
        setenv("LANG", "C.UTF-8", 1);
    });
    ::close(slave);
}

WineConsole::~WineConsole() {
    if (child_ > 0) {
        int status = 0;
        // A child that has not ended yet is killed and reaped, so it does not outlive the object.
        if (waitpid(child_, &status, WNOHANG) == 0) {
            ::kill(child_, SIGKILL);
            waitpid(child_, &status, 0);
        }
    }
    if (master_ >= 0) ::close(master_);
}

void WineConsole::type(std::string_view keys) {
    while (!keys.empty()) {
        // Partial writes resend the rest; an error or a zero-byte write stops the loop.
        const ssize_t n = ::write(master_, keys.data(), keys.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        keys.remove_prefix(static_cast<std::size_t>(n));
    }
}

void WineConsole::pump(int timeoutMs) {
    pollfd p = {master_, POLLIN, 0};
    // Each call does one read of at most 4096 bytes; a timeout or an error renders nothing.
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) render({buf, static_cast<std::size_t>(n)});
}

bool WineConsole::waitFor(std::string_view text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::string shown;
        for (std::size_t i = searchFrom_; i < lines_.size(); ++i) {
            if (i > searchFrom_) shown += '\n';
            shown += trimmed(lines_[i]);
        }
        const std::size_t at = shown.find(text);
        if (at != std::string::npos) {
            // The next wait starts on the line where this text ends.
            std::size_t line = searchFrom_;
            // Counts the line feeds before the match's end. A match ending on the third joined
            // line moves searchFrom_ on by two, so a later wait can still match text further along
            // that same line.
            for (std::size_t i = 0; i < at + text.size(); ++i) line += shown[i] == '\n';
            searchFrom_ = line;
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return timedOut("the screen to show", text, timeoutMs);
        // Each poll waits at most 100 ms, so the deadline is checked often.
        pump(static_cast<int>(left.count() < 100 ? left.count() : 100));
    }
}

bool WineConsole::timedOut(std::string_view what, std::string_view text, int timeoutMs) const {
    std::cerr << "wine console: gave up after " << timeoutMs << " ms waiting for " << what << " \"" << text
              << "\"; the program " << (child_ > 0 && waitpid(child_, nullptr, WNOHANG) == 0 ? "is still running" : "has ended")
              << "\n";
    return false;
}

bool WineConsole::waitForLine(std::string_view text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The whole line under the cursor must equal text; a substring is not enough.
        if (trimmed(lines_[row_]) == text) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return timedOut("the cursor's line to be", text, timeoutMs);
        pump(static_cast<int>(left.count() < 100 ? left.count() : 100));
    }
}

int WineConsole::waitExit(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        int status = 0;
        const pid_t r = waitpid(child_, &status, WNOHANG);
        if (r == child_) {
            child_ = -1;
            // What it wrote last.
            for (int i = 0; i < 5; ++i) pump(20);
            // A program ended by signal 9 gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        pump(50);
    }
    // -1 means the program was still running at the deadline; child_ stays set, so the destructor
    // kills it.
    return -1;
}

std::string WineConsole::screen() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) out += '\n';
        out += trimmed(lines_[i]);
    }
    return out;
}

// Just what wine's console sends: printable text, CR, LF, BS, and the CSI
// sequences for cursor moves and erases; anything else is dropped.
void WineConsole::render(std::string_view bytes) {
    // Bytes held back last time, part of an escape or UTF-8 sequence, go first, so a sequence
    // split across reads decodes whole.
    std::string data = pending_ + std::string(bytes);
    pending_.clear();
    auto put = [this](char32_t c) {
        std::u32string& line = lines_[row_];
        // A cursor moved past the line's end pads the gap with spaces.
        if (line.size() < col_) line.resize(col_, U' ');
        if (col_ < line.size()) line[col_] = c;
        else line.push_back(c);
        ++col_;
    };
    std::size_t i = 0;
    while (i < data.size()) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b == 0x1b) {
            // A lone ESC at the end waits in pending_ for its next byte.
            if (i + 1 >= data.size()) break;
            if (data[i + 1] != '[') {
                i += 2;
                continue;
            }
            std::size_t k = i + 2;
            while (k < data.size() && (data[k] < 0x40 || data[k] > 0x7e)) ++k;
            if (k >= data.size()) break;
            const std::string params = data.substr(i + 2, k - i - 2);
            // Only the first parameter is read, and empty, "?"-led or 0 parameters count as 1:
            // ESC[5C moves right five, and ESC[3G moves to column 2.
            const int n = params.empty() || params[0] == '?' ? 1 : std::atoi(params.c_str());
            const std::size_t count = static_cast<std::size_t>(n < 1 ? 1 : n);
            std::u32string& line = lines_[row_];
            switch (data[k]) {
                // K clears from the cursor to the line's end whatever its parameter; finals not
                // listed here have no effect.
                case 'K': if (line.size() > col_) line.resize(col_); break;
                case 'C': col_ += count; break;
                case 'D': col_ = col_ > count ? col_ - count : 0; break;
                case 'G': col_ = count - 1; break;
                default: break;
            }
            i = k + 1;
            continue;
        }
        if (b == '\r') { col_ = 0; ++i; continue; }
        if (b == '\n') {
            // A line feed moves down but keeps the column; only a CR returns to column 0.
            ++row_;
            if (row_ == lines_.size()) lines_.emplace_back();
            ++i;
            continue;
        }
        if (b == '\b') { if (col_ > 0) --col_; ++i; continue; }
        if (b < 0x20 || b == 0x7f) { ++i; continue; }
        // The lead byte gives the sequence's length; an incomplete sequence waits in pending_.
        std::size_t len = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
        if (i + len > data.size()) break;
        // Keeps the lead byte's payload bits: for the lead 0xE4, the mask 0x7f >> 3 = 0x0f leaves
        // 4.
        char32_t c = len == 1 ? b : b & (0x7f >> len);
        for (std::size_t k = 1; k < len; ++k) c = c << 6 | (static_cast<unsigned char>(data[i + k]) & 0x3f);
        put(c);
        i += len;
    }
    pending_ = data.substr(i);
}

}  // namespace quenvale::testing
