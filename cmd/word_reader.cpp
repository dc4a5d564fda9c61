#include "word_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quenvale {
namespace {

// One decoded unit: a valid UTF-8 sequence, or a single byte that belongs
// to none. It may be part of a master password, so every copy wipes itself.
struct Unit {
    std::array<std::uint8_t, 4> bytes{};
    std::size_t size = 0;
    bool valid = false;
    char32_t codePoint = 0;

    Unit() = default;
    Unit(const Unit&) = default;
    Unit& operator=(const Unit&) = default;
    ~Unit() {
        wipe(bytes);
        wipe(std::as_writable_bytes(std::span(&codePoint, 1)));
    }
};

constexpr std::array<std::uint8_t, 3> replacementCharacter = {0xef, 0xbf, 0xbd};

// Decodes UTF-8 from the source. The bytes after a lead byte are needed to
// tell whether its sequence is valid; when it is not, they are kept here and
// decoded again on their own, so nothing is lost and nothing is read beyond
// the unit being decoded. Once the source has ended it is not asked again:
// on a terminal, that would wait for another line.
//
// When the terminal throws away unread input (a stop), the line being read
// is gone: the decoder then yields nothing until restart() is taken, and
// its first unit after that begins with the first byte read since.
class Decoder {
public:
    explicit Decoder(ByteSource& in) noexcept : in_(in) {}
    ~Decoder() { wipe(pending_); }

    // True once after the line was thrown away; reading goes on afresh.
    bool restart() noexcept {
        const bool was = restart_;
        restart_ = false;
        return was;
    }

    std::optional<Unit> next() {
        if (restart_) {
            return std::nullopt;
        }
        if (peeked_) {
            std::optional<Unit> unit = peeked_;
            peeked_.reset();
            return unit;
        }
        return decode();
    }

    void putBack(const Unit& unit) { peeked_ = unit; }

private:
    bool nextByte(std::uint8_t& b) {
        if (pendingCount_ > 0) {
            b = pending_[0];
            for (std::size_t i = 1; i < pendingCount_; ++i) pending_[i - 1] = pending_[i];
            --pendingCount_;
            return true;
        }
        if (ended_) {
            return false;
        }
        switch (in_.next(b)) {
            case Input::Byte:
                return true;
            case Input::Discarded:
                restart_ = true;
                peeked_.reset();
                wipe(pending_);
                pendingCount_ = 0;
                return false;
            case Input::End:
            case Input::Lost:
                ended_ = true;
                return false;
        }
        return false;
    }

    // Bytes read after a lead byte whose sequence failed go back in front.
    void unread(const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = pendingCount_; i-- > 0;) pending_[i + count] = pending_[i];
        for (std::size_t i = 0; i < count; ++i) pending_[i] = bytes[i];
        pendingCount_ += count;
    }

    std::optional<Unit> decode() {
        Unit unit;
        std::uint8_t lead;
        if (!nextByte(lead)) {
            return std::nullopt;
        }
        unit.bytes[0] = lead;
        unit.size = 1;
        std::size_t length = 0;
        std::uint8_t low = 0x80, high = 0xbf;  // range of the second byte
        if (lead < 0x80) {
            unit.valid = true;
            unit.codePoint = lead;
            return unit;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0) low = 0xa0;        // no overlong forms
            if (lead == 0xed) high = 0x9f;       // no surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0) low = 0x90;        // no overlong forms
            if (lead == 0xf4) high = 0x8f;       // nothing above U+10FFFF
        } else {
            return unit;  // a stray continuation byte, C0, C1 or F5 to FF
        }
        for (std::size_t i = 1; i < length; ++i) {
            std::uint8_t b;
            if (!nextByte(b)) {
                if (restart_) {
                    return std::nullopt;
                }
                unread(unit.bytes.data() + 1, i - 1);
                unit.size = 1;
                return unit;
            }
            unit.bytes[i] = b;
            const std::uint8_t lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xbf;
            if (b < lo || b > hi) {
                unread(unit.bytes.data() + 1, i);
                unit.size = 1;
                return unit;
            }
        }
        unit.size = length;
        unit.valid = true;
        char32_t cp = lead & (0x7f >> length);
        for (std::size_t i = 1; i < length; ++i) cp = cp << 6 | (unit.bytes[i] & 0x3f);
        unit.codePoint = cp;
        return unit;
    }

    ByteSource& in_;
    std::array<std::uint8_t, 6> pending_{};
    std::size_t pendingCount_ = 0;
    bool ended_ = false;
    bool restart_ = false;
    std::optional<Unit> peeked_;
};

bool isWhiteSpace(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0d && c != 0x0a) || c == 0x20 || c == 0x85 || c == 0xa0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 ||
           c == 0x202f || c == 0x205f || c == 0x3000;
}

bool isCodePoint(const Unit& u, char32_t c) noexcept { return u.valid && u.codePoint == c; }

enum class Kind { LineEnd, WhiteSpace, Other };

// A CR is a line end only together with the LF after it.
Kind classify(Decoder& decoder, const Unit& unit) {
    if (isCodePoint(unit, '\n')) {
        return Kind::LineEnd;
    }
    if (isCodePoint(unit, '\r')) {
        if (std::optional<Unit> after = decoder.next()) {
            if (isCodePoint(*after, '\n')) {
                return Kind::LineEnd;
            }
            decoder.putBack(*after);
        }
        return Kind::WhiteSpace;
    }
    return unit.valid && isWhiteSpace(unit.codePoint) ? Kind::WhiteSpace : Kind::Other;
}

}  // namespace

void readWord(ByteSource& in, Secret& value) {
    Decoder decoder(in);
    for (;;) {
        Secret word;
        bool lineEnded = false;
        while (std::optional<Unit> unit = decoder.next()) {
            const Kind kind = classify(decoder, *unit);
            if (kind == Kind::LineEnd) {
                lineEnded = true;
                break;
            }
            if (kind == Kind::WhiteSpace) {
                if (!word.empty()) break;
                continue;
            }
            if (unit->valid) {
                word.append(std::span(unit->bytes).first(unit->size));
            } else {
                word.append(replacementCharacter);
            }
        }
        if (!lineEnded) {
            while (std::optional<Unit> unit = decoder.next()) {
                if (classify(decoder, *unit) == Kind::LineEnd) break;
            }
        }
        if (decoder.restart()) {
            continue;
        }
        if (!word.empty()) {
            value = std::move(word);
        }
        return;
    }
}

}  // namespace quenvale
