#include "masked_reader.h"

#include <optional>

#include "terminal.h"

namespace quenvale {
namespace {

constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t interruptByte = 3;

void endLine(ByteSource& in, std::uint8_t lineEnd) {
    // The LF of a CR LF line end belongs to this line, not to the next read.
    if (lineEnd == carriageReturn) {
        in.skipLineFeedOnce();
    }
}

// After an overlong line, its rest is no answer to anything: it goes, up to
// its line end. The interrupt key and the end-of-input key end the discard
// as well, so that a long paste can be cancelled.
void discardRestOfLine(ByteSource& in, int endOfInputByte) {
    std::uint8_t b;
    while (in.next(b)) {
        if (b == carriageReturn || b == lineFeed) {
            endLine(in, b);
            return;
        }
        if (b == interruptByte || (endOfInputByte >= 0 && b == endOfInputByte)) {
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
            case interruptByte:
                return false;
            default:
                line.push_back(b);
                out.write("*");
                break;
        }
        // Each byte is acted on first and counted after.
        if (++handled > maskedLineLimit) {
            discardRestOfLine(in, endOfInputByte);
            return false;
        }
    }
    return false;
}

}  // namespace

bool readMasked(ByteSource& in, ByteSink& out, std::string_view prompt, Secret& line) {
    line.clear();
    std::optional<TerminalGuard> terminal;
    int endOfInputByte = -1;
    if (const TerminalHandle* t = in.terminal()) {
        terminal.emplace(*t, TerminalMode::Raw);
        if (!terminal->active()) {
            return false;
        }
        endOfInputByte = terminal->endOfInputByte();
    }
    if (!prompt.empty()) {
        out.write(prompt);
    }
    terminalShows(prompt, &line);
    const bool ok = readLine(in, out, endOfInputByte, line);
    if (terminal) {
        terminal.reset();
        out.write("\n");
        terminalLineClosed();
    }
    if (!ok) {
        line.clear();
    }
    return ok;
}

}  // namespace quenvale
