#pragma once

// A byte source that plays bytes from memory with the other things a
// terminal's read can give (a discard after a stop, a hang-up) at set places.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_source.h"

namespace quenvale::testing {

class ScriptedSource final : public ByteSource {
public:
    // `events[i]` comes once, just before the byte at its offset in `bytes`
    // (or at their end); after the bytes, End.
    ScriptedSource(std::string_view bytes, std::vector<std::pair<std::size_t, Input>> events = {})
        : bytes_(bytes), events_(std::move(events)) {}

    // What the next reads take, to the end (a line feed skipped once, as
    // next() skips it, included).
    std::string rest() {
        std::string left;
        for (std::uint8_t b; next(b) == Input::Byte;) left.push_back(static_cast<char>(b));
        return left;
    }

protected:
    Input readByte(std::uint8_t& byte) override {
        if (next_ < events_.size() && events_[next_].first == pos_) return events_[next_++].second;
        if (pos_ == bytes_.size()) return Input::End;
        byte = static_cast<std::uint8_t>(bytes_[pos_++]);
        return Input::Byte;
    }

private:
    std::string bytes_;
    std::vector<std::pair<std::size_t, Input>> events_;
    std::size_t next_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace quenvale::testing
