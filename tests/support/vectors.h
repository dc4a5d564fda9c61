#pragma once

// Reads the frozen tables of known answers under tests/data: one case a
// line, fields separated by tabs, "#" lines are comments.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenvale::testing {

using Bytes = std::vector<std::uint8_t>;
using Row = std::vector<std::string>;

// The rows of tests/data/<name>; fails the calling test when unreadable.
std::vector<Row> readTable(const std::string& name);

// A hex field; "-" stands for the empty string.
Bytes fromHex(std::string_view hex);

// The expected password of the frozen known-answer row with this note.
std::string frozenPassword(const std::string& note);

Bytes bytesOf(std::string_view text);
std::string textOf(const Bytes& bytes);

template <typename Range>
std::string textOf(const Range& range) {
    std::string text;
    for (std::uint8_t b : range) {
        text.push_back(static_cast<char>(b));
    }
    return text;
}

}  // namespace quenvale::testing
