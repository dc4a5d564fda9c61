/*
 * Overwrites each argument in place through wipe, covering strlen bytes so the terminating NUL is
 * left untouched.
 */
#include "argument_scrub.h"

#include <cstdint>
#include <cstring>

#include "quenvale/wipe.h"

namespace quenvale {

void scrubArguments(std::span<char*> arguments) noexcept {
    for (char* arg : arguments) {
        wipe({reinterpret_cast<std::uint8_t*>(arg), std::strlen(arg)});
    }
}

}  // namespace quenvale
