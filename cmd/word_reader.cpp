#include "word_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "utf8_sequence.h"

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

// Decodes UTF-8 from the source. Whether a lead byte's sequence is valid is
// known only at the byte that completes or breaks it: a broken one gives a
// unit for each of its bytes, and the byte that broke it is decoded again on
// its own, so nothing is lost and nothing is read beyond the unit being
// decoded. Once the source has ended it is not asked again: on a terminal,
// that would wait for another line.
//
// When the terminal throws away unread input (a stop), the line being read
// is gone: the decoder then yields nothing until restart() is taken, and
// its first unit after that begins with the first byte read since.
class Decoder {
public:
    explicit Decoder(ByteSource& in) noexcept : in_(in) {}
    ~Decoder() { wipe(std::span(&again_, 1)); }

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
        if (hasAgain_) {
            b = again_;
            again_ = 0;
            hasAgain_ = false;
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
                sequence_.reset();
                invalidLeft_ = 0;
                return false;
            case Input::End:
            case Input::Lost:
                ended_ = true;
                return false;
        }
        return false;
    }

    // A unit for one byte that belongs to no valid sequence.
    static Unit invalid() noexcept {
        Unit unit;
        unit.size = 1;
        return unit;
    }

    std::optional<Unit> decode() {
        if (invalidLeft_ > 0) {
            --invalidLeft_;
            return invalid();
        }
        for (;;) {
            std::uint8_t b;
            if (!nextByte(b)) {
                if (restart_) {
                    return std::nullopt;
                }
                // A sequence that the end cut short: a unit for each byte.
                invalidLeft_ = sequence_.held();
                sequence_.reset();
                if (invalidLeft_ == 0) {
                    return std::nullopt;
                }
                --invalidLeft_;
                return invalid();
            }
            switch (sequence_.put(b)) {
                case Utf8Sequence::Step::Partial:
                    continue;
                case Utf8Sequence::Step::Complete: {
                    Unit unit;
                    const std::span<const std::uint8_t> bytes = sequence_.bytes();
                    std::copy(bytes.begin(), bytes.end(), unit.bytes.begin());
                    unit.size = bytes.size();
                    unit.valid = true;
                    unit.codePoint = sequence_.codePoint();
                    sequence_.reset();  // the unit holds it now, and wipes it
                    return unit;
                }
                case Utf8Sequence::Step::Invalid:
                    return invalid();
                case Utf8Sequence::Step::Broken:
                    invalidLeft_ = sequence_.bytes().size() - 1;
                    again_ = b;
                    hasAgain_ = true;
                    return invalid();
            }
        }
    }

    ByteSource& in_;
    Utf8Sequence sequence_;
    std::size_t invalidLeft_ = 0;  // units still due for a broken sequence
    std::uint8_t again_ = 0;       // the byte that broke it, decoded again
    bool hasAgain_ = false;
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
