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

// The keys that end a masked read with a failure, besides the byte 3.
struct EndingKeys {
    int endOfInput = -1;
    int interrupt = -1;  // the terminal's own, which raw input hands over as a byte
};

bool isKey(std::uint8_t b, int key) noexcept { return key >= 0 && b == key; }

// After an overlong line, its rest is no answer to anything: it goes, up to
// its line end. The interrupt key and the end-of-input key end the discard
// as well, so that a long paste can be cancelled.
void discardRestOfLine(ByteSource& in, const EndingKeys& keys) {
    std::uint8_t b;
    while (in.next(b)) {
        if (b == carriageReturn || b == lineFeed) {
            endLine(in, b);
            return;
        }
        if (b == interruptByte || isKey(b, keys.interrupt) || isKey(b, keys.endOfInput)) {
            return;
        }
    }
}

bool readLine(ByteSource& in, ByteSink& out, const EndingKeys& keys, Secret& line) {
    std::size_t handled = 0;
    std::uint8_t b;
    while (in.next(b)) {
        if (b == carriageReturn || b == lineFeed) {
            endLine(in, b);
            return true;
        }
        if (isKey(b, keys.endOfInput) || isKey(b, keys.interrupt)) {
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
            discardRestOfLine(in, keys);
            return false;
        }
    }
    return false;
}

}  // namespace

bool readMasked(ByteSource& in, ByteSink& out, std::string_view prompt, Secret& line) {
    line.clear();
    std::optional<TerminalGuard> terminal;
    EndingKeys keys;
    if (const TerminalHandle* t = in.terminal()) {
        terminal.emplace(*t, TerminalMode::Raw);
        if (!terminal->active()) {
            return false;
        }
        keys.endOfInput = terminal->endOfInputByte();
        keys.interrupt = terminal->keys().interrupt;
    }
    // The line counts as open from before the prompt: a signal in between
    // still ends it.
    terminalShows(prompt, &line);
    if (!prompt.empty()) {
        out.write(prompt);
    }
    const bool ok = readLine(in, out, keys, line);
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

bool readUnechoedLine(ByteSource& in, const LineKeys& keys, Secret& line) {
    line.clear();
    std::uint32_t discards = in.discards();
    std::uint8_t b;
    while (in.next(b)) {
        if (const std::uint32_t now = in.discards(); now != discards) {
            // Thrown away at a stop: so is what this line held.
            discards = now;
            line.clear();
        }
        if (b == carriageReturn || b == lineFeed) {
            endLine(in, b);
            return true;
        }
        if (isKey(b, keys.endOfInput)) {
            return !line.empty();
        }
        if (isKey(b, keys.erase) || b == 8) {
            // A UTF-8 character is its lead byte and the continuation bytes
            // (10xxxxxx) after it.
            while (keys.utf8 && !line.empty() && (line[line.size() - 1] & 0xc0) == 0x80) line.pop_back();
            if (!line.empty()) line.pop_back();
        } else if (isKey(b, keys.kill)) {
            line.clear();
        } else if (line.size() < unechoedLineLimit) {
            line.push_back(b);
        }
    }
    return !line.empty();
}

}  // namespace quenvale
