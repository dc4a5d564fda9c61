/*
 * Matches a single argument against fixed option words; anything else gives None.
 */
#include "options.h"

#include <string_view>

namespace quenvale {

Option readOption(int argc, const char* const* argv) noexcept {
    // No argument, or two or more, is never an option.
    if (argc != 2) {
        return Option::None;
    }
    const std::string_view word = argv[1];
    if (word == "--help" || word == "-h" || word == "/?") return Option::Help;
    if (word == "--version" || word == "-V") return Option::Version;
    if (word == "--copy" || word == "-c") return Option::Copy;
    return Option::None;
}

}  // namespace quenvale
