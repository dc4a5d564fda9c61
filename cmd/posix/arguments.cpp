#include "arguments.h"

#include <cstring>

#include "hardening.h"

namespace quenvale {

bool takeTwoArguments(int argc, char** argv, Secret& first, Secret& second) {
    if (argc != 3) {
        return false;
    }
    for (int i = 1; i <= 2; ++i) {
        Secret& into = i == 1 ? first : second;
        const std::size_t size = std::strlen(argv[i]);
        into.clear();
        into.reserve(size);
        for (std::size_t k = 0; k < size; ++k) {
            into.push_back(static_cast<std::uint8_t>(argv[i][k]));
        }
    }
    // They were visible until now; they stay in the shell's history.
    scrubArguments({argv + 1, 2});
    return true;
}

}  // namespace quenvale
