#include "line_editor.h"

namespace quenvale {
namespace {

constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t backspace = 8;

bool isKey(std::uint8_t b, int key) noexcept { return key >= 0 && b == key; }

bool isContinuation(std::uint8_t b) noexcept { return (b & 0xc0) == 0x80; }

// What the kernel's word erase counts as part of a word: its isalnum() and
// '_', over Latin-1, so also the lead byte of most UTF-8 characters.
bool isWordByte(std::uint8_t b) noexcept {
    if (b < 0x80) {
        return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
    }
    return b >= 0xc0 && b != 0xd7 && b != 0xf7;
}

}  // namespace

LineEditor::Step LineEditor::take(std::uint8_t b) {
    if (literal_) {
        literal_ = false;
        append(b);
        return Step::More;
    }
    for (int key : keys_.inertSignalKeys) {
        if (isKey(b, key)) {
            if (keys_.signalKeysFlush) discard();
            return Step::More;
        }
    }
    if (b == lineFeed || (b == carriageReturn && !keys_.newlineIsCr)) {
        return Step::LineEnd;
    }
    if (isKey(b, keys_.erase) || b == backspace) {
        eraseCharacter();
    } else if (isKey(b, keys_.kill)) {
        line_.clear();
    } else if (isKey(b, keys_.wordErase)) {
        eraseWord();
    } else if (isKey(b, keys_.literalNext)) {
        literal_ = true;
    } else if (isKey(b, keys_.reprint)) {
        // The terminal shows the line again; there is nothing to show.
    } else if (isKey(b, keys_.endOfInput)) {
        return line_.empty() ? Step::EndOfInput : Step::Delimited;
    } else if (isKey(b, keys_.endOfLine) || isKey(b, keys_.endOfLine2)) {
        append(b);
        return Step::Delimited;
    } else {
        append(b);
    }
    return Step::More;
}

void LineEditor::discard() noexcept {
    line_.clear();
    literal_ = false;
}

void LineEditor::append(std::uint8_t b) {
    if (line_.size() < terminalLineLimit) {
        line_.push_back(b);
    } else {
        tooLong_ = true;
    }
}

// Where the last character starts: with `utf8`, at the lead byte before its
// continuation bytes. The line's size when there is none to take, also when
// only continuation bytes are left, of which the terminal takes none.
std::size_t LineEditor::lastCharacter() const noexcept {
    for (std::size_t start = line_.size(); start > 0;) {
        --start;
        if (!keys_.utf8 || !isContinuation(line_[start])) return start;
    }
    return line_.size();
}

void LineEditor::eraseCharacter() noexcept {
    const std::size_t start = lastCharacter();
    while (line_.size() > start) line_.pop_back();
}

void LineEditor::eraseWord() noexcept {
    bool seenWord = false;
    for (std::size_t start = lastCharacter(); start < line_.size(); start = lastCharacter()) {
        if (isWordByte(line_[start])) {
            seenWord = true;
        } else if (seenWord) {
            return;
        }
        while (line_.size() > start) line_.pop_back();
    }
}

}  // namespace quenvale
