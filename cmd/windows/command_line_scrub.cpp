/*
 * Wipes, in place, everything in a command line after the program's name, for wide and narrow
 * lines alike, by finding where the name ends and wiping up to the terminator.
 */
#include "command_line_scrub.h"

#include <cstddef>
#include <span>

#include "quenvale/wipe.h"

namespace quenvale {
namespace {

template <typename Char>
void scrubAfterName(Char* line) noexcept {
    if (line == nullptr) return;
    std::size_t at = 0;
    if (line[0] == Char('"')) {
        for (at = 1; line[at] != 0 && line[at] != Char('"'); ++at) {
        }
        // Steps past the closing quote. With none, the name runs to the end and nothing is wiped.
        // For "a b" c, at stops just after the second quote.
        if (line[at] != 0) ++at;
    } else {
        while (line[at] != 0 && line[at] != Char(' ') && line[at] != Char('\t')) ++at;
    }
    std::size_t end = at;
    while (line[end] != 0) ++end;
    wipe(std::as_writable_bytes(std::span(line + at, end - at)));
}

}  // namespace

void scrubCommandLine(wchar_t* line) noexcept { scrubAfterName(line); }
void scrubCommandLine(char* line) noexcept { scrubAfterName(line); }

}  // namespace quenvale
