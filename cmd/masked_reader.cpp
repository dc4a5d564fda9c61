#include "masked_reader.h"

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
MaskedRead discardRestOfLine(ByteSource& in, const EndingKeys& keys) {
    std::uint8_t b;
    for (;;) {
        switch (in.next(b)) {
            case Input::Byte:
                if (b == carriageReturn || b == lineFeed) {
                    endLine(in, b);
                    return MaskedRead::Failed;
                }
                if (b == interruptByte || isKey(b, keys.interrupt) || isKey(b, keys.endOfInput)) {
                    return MaskedRead::Failed;
                }
                break;
            case Input::Discarded:
                break;
            case Input::End:
                return MaskedRead::Failed;
            case Input::Lost:
                return MaskedRead::Lost;
        }
    }
}

MaskedRead readLine(ByteSource& in, ByteSink& out, const EndingKeys& keys, Secret& line) {
    std::size_t handled = 0;
    std::uint8_t b;
    for (;;) {
        switch (in.next(b)) {
            case Input::Byte:
                break;
            case Input::Discarded:
                // The prompt is shown anew; the bytes held are kept.
                for (std::size_t i = 0; i < line.size(); ++i) out.write("*");
                continue;
            case Input::End:
                return MaskedRead::Failed;
            case Input::Lost:
                return MaskedRead::Lost;
        }
        if (b == carriageReturn || b == lineFeed) {
            endLine(in, b);
            return MaskedRead::Line;
        }
        if (isKey(b, keys.endOfInput) || isKey(b, keys.interrupt)) {
            return MaskedRead::Failed;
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
                return MaskedRead::Failed;
            default:
                line.push_back(b);
                out.write("*");
                break;
        }
        // Each byte is acted on first and counted after.
        if (++handled > maskedLineLimit) {
            return discardRestOfLine(in, keys);
        }
    }
}

}  // namespace

MaskedRead readMasked(ByteSource& in, ByteSink& out, std::string_view prompt, Secret& line) {
    line.clear();
    TerminalSession* terminal = in.terminal();
    EndingKeys keys;
    if (terminal != nullptr) {
        switch (terminal->beginRead(TerminalMode::Raw, prompt)) {
            case Lending::Lent:
                break;
            case Lending::Lost:
                return MaskedRead::Lost;
            default:
                return MaskedRead::Failed;
        }
        keys.endOfInput = terminal->keys().endOfInput;
        keys.interrupt = terminal->keys().interrupt;
    } else if (!prompt.empty()) {
        out.write(prompt);
    }
    ByteSink& shown = terminal != nullptr ? terminal->screen() : out;
    const MaskedRead read = readLine(in, shown, keys, line);
    if (terminal != nullptr) {
        terminal->endRead(true);
    }
    if (read != MaskedRead::Line) {
        line.clear();
    }
    return read;
}

}  // namespace quenvale
