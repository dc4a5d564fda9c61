#include "piped_text.h"

#include <algorithm>

#include "quenvale/secret.h"
#include "utf8_sequence.h"
#include "windows_api.h"

namespace quenvale {
namespace {

constexpr std::uint8_t utf8Mark[] = {0xef, 0xbb, 0xbf};
constexpr std::uint8_t utf16Mark[] = {0xff, 0xfe};

bool startsMark(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> mark) noexcept {
    return bytes.size() <= mark.size() && std::equal(bytes.begin(), bytes.end(), mark.begin());
}

// Whether `bytes` is valid UTF-8. A sequence at the end that is valid so
// far but cut short counts as valid; `open` is then its length, else 0.
bool isUtf8(std::span<const std::uint8_t> bytes, std::size_t& open) noexcept {
    open = 0;
    Utf8Sequence sequence;
    for (const std::uint8_t b : bytes) {
        const Utf8Sequence::Step step = sequence.put(b);
        if (step == Utf8Sequence::Step::Invalid || step == Utf8Sequence::Step::Broken) return false;
    }
    open = sequence.held();
    return true;
}

// How many bytes at the end of `bytes` start a character of `codePage`
// that the next part completes: a lead byte of a double-byte code page.
std::size_t openInCodePage(std::span<const std::uint8_t> bytes, unsigned codePage) noexcept {
    std::size_t i = 0;
    while (i < bytes.size()) {
        i += IsDBCSLeadByteEx(codePage, bytes[i]) ? 2 : 1;
    }
    return i > bytes.size() ? 1 : 0;
}

}  // namespace

PipedText::PipedText(std::unique_ptr<ByteSource> raw, unsigned codePage) noexcept
    : raw_(std::move(raw)), codePage_(codePage) {}

PipedText::~PipedText() {
    wipe(line_);
    wipe(queue_);
}

Input PipedText::readByte(std::uint8_t& byte) {
    while (head_ == tail_) {
        if (!fill()) return Input::End;
    }
    byte = queue_[head_];
    queue_[head_++] = 0;
    return Input::Byte;
}

void PipedText::queue(std::span<const std::uint8_t> bytes) noexcept {
    for (std::uint8_t b : bytes) queue_[tail_++] = b;
}

// Refills the empty queue; false at the end of the text. May queue nothing
// (a dropped mark) and still return true.
bool PipedText::fill() {
    head_ = tail_ = 0;
    if (form_ == Form::Unknown) {
        form_ = Form::Lines;
        // Only as far as the bytes can still be a mark: no byte of one ends
        // a line, so this never reads past the first line.
        while (!ended_) {
            std::uint8_t b = 0;
            if (raw_->next(b) != Input::Byte) {
                ended_ = true;
                break;
            }
            line_[held_++] = b;
            const auto start = std::span(line_).first(held_);
            if (held_ == std::size(utf8Mark) && startsMark(start, utf8Mark)) {
                held_ = 0;
                break;
            }
            if (held_ == std::size(utf16Mark) && startsMark(start, utf16Mark)) {
                form_ = Form::Utf16;
                held_ = 0;
                break;
            }
            if (!startsMark(start, utf8Mark) && !startsMark(start, utf16Mark)) break;
        }
    }
    return form_ == Form::Utf16 ? fillUtf16() : fillLine();
}

// One UTF-16LE unit, two bytes, whatever it completes.
bool PipedText::fillUtf16() {
    Utf16Decoder::Out out{};
    std::uint8_t low = 0, high = 0;
    if (ended_ || raw_->next(low) != Input::Byte) {
        ended_ = true;
        queue(std::span(out).first(decoder_.finish(out)));
        return tail_ > 0;
    }
    if (raw_->next(high) != Input::Byte) {
        // An odd byte at the end is a unit cut short.
        ended_ = true;
        queue(std::span(out).first(decoder_.put(char16_t{0xfffd}, out)));
        queue(std::span(out).first(decoder_.finish(out)));
        wipe(out);
        return true;
    }
    const auto unit = static_cast<char16_t>(low | high << 8);
    queue(std::span(out).first(decoder_.put(unit, out)));
    wipe(out);
    low = high = 0;
    return true;
}

// One line through its line feed, or a part of an overlong one.
bool PipedText::fillLine() {
    std::size_t n = held_;
    held_ = 0;
    bool complete = n > 0 && line_[n - 1] == '\n';
    while (!complete && !ended_ && n < line_.size()) {
        std::uint8_t b = 0;
        if (raw_->next(b) != Input::Byte) {
            ended_ = true;
            break;
        }
        line_[n++] = b;
        complete = b == '\n';
    }
    if (n == 0) return false;

    const bool lastPart = complete || ended_;
    std::size_t open = 0;
    const bool utf8 = isUtf8(std::span(line_).first(n), open) && (open == 0 || !lastPart);
    std::size_t take = n;
    if (utf8 || codePage_ == CP_UTF8) {
        if (!lastPart) take -= open;
        queue(std::span(line_).first(take));
    } else {
        if (!lastPart) take -= openInCodePage(std::span(line_).first(n), codePage_);
        std::array<char, linePart> narrow{};
        for (std::size_t i = 0; i < take; ++i) narrow[i] = static_cast<char>(line_[i]);
        std::array<wchar_t, linePart> wide{};
        const int units = MultiByteToWideChar(codePage_, 0, narrow.data(), static_cast<int>(take), wide.data(),
                                              static_cast<int>(wide.size()));
        wipe(std::as_writable_bytes(std::span(narrow)));
        if (units <= 0) {
            // An unknown code page: the bytes as they are.
            queue(std::span(line_).first(take));
        } else {
            Utf16Decoder::Out out{};
            for (int i = 0; i < units; ++i) {
                queue(std::span(out).first(decoder_.put(static_cast<char16_t>(wide[static_cast<std::size_t>(i)]), out)));
            }
            if (lastPart) queue(std::span(out).first(decoder_.finish(out)));
            wipe(out);
        }
        wipe(std::as_writable_bytes(std::span(wide)));
    }
    // What the next part completes moves to the front.
    std::copy(line_.begin() + static_cast<std::ptrdiff_t>(take), line_.begin() + static_cast<std::ptrdiff_t>(n),
              line_.begin());
    held_ = n - take;
    wipe(std::span(line_).subspan(held_, n - held_));
    return true;
}

}  // namespace quenvale
