#include "masked_reader.h"

#include <optional>

#include "terminal.h"

namespace quenvale {
namespace {

constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t lineFeed = 10;

void endLine(ByteSource& in, std::uint8_t lineEnd) {
    // The LF of a CR LF line end belongs to this line, not to the next read.
    if (lineEnd == carriageReturn) {
        in.skipLineFeedOnce();
    }
}

void discardRestOfLine(ByteSource& in) {
    std::uint8_t b;
    while (in.next(b)) {
        if (b == carriageReturn || b == lineFeed) {
            endLine(in, b);
            return;
        }
    }
}

bool readLine(ByteSource& in, ByteSink& out, int endOfInputByte, Secret& line) {
    std::size_t handled = 0;
    std::uint8_t b;
    while (in.next(b)) {
        if (b == carriageReturn || b == lineFeed) {
            endLine(in, b);
            return true;
        }
        if (++handled > maskedLineLimit) {
            discardRestOfLine(in);
            return false;
        }
        if (endOfInputByte >= 0 && b == endOfInputByte) {
            return false;
        }
        switch (b) {
            case 8:
            case 127:
                if (!line.empty()) {
                    line.pop_back();
                    out.write("\b \b");
                }
                break;
            case 0:
                break;
            case 3:
                return false;
            default:
                line.push_back(b);
                out.write("*");
                break;
        }
    }
    return false;
}

}  // namespace

bool readMasked(ByteSource& in, ByteSink& out, std::string_view prompt, Secret& line) {
    line.clear();
    std::optional<TerminalGuard> terminal;
    int endOfInputByte = -1;
    if (const int fd = in.terminalFd(); fd >= 0) {
        terminal.emplace(fd, TerminalMode::Raw);
        if (!terminal->active()) {
            return false;
        }
        endOfInputByte = terminal->endOfInputByte();
    }
    if (!prompt.empty()) {
        out.write(prompt);
    }
    const bool ok = readLine(in, out, endOfInputByte, line);
    if (terminal) {
        terminal.reset();
        out.write("\n");
    }
    if (!ok) {
        line.clear();
    }
    return ok;
}

}  // namespace quenvale
