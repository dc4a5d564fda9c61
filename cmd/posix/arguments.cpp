#include "arguments.h"

#include <cstring>

#include "argument_scrub.h"
#include "late_binding.h"
#include "vector_registers.h"

namespace quenvale {

std::vector<Secret> takeArguments(int argc, char** argv) {
    // The dynamic loader's start-up can leave argument bytes in the vector
    // registers, which the first lazy binding would save on the stack.
    clearVectorRegisters();
    bindLibraryCalls();
    const std::span<char*> given(argv + 1, argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
    std::vector<Secret> arguments(given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        const std::size_t size = std::strlen(given[i]);
        arguments[i].reserve(size);
        for (std::size_t k = 0; k < size; ++k) {
            arguments[i].push_back(static_cast<std::uint8_t>(given[i][k]));
        }
    }
    // They were visible until now; they stay in the shell's history.
    scrubArguments(given);
    clearVectorRegisters();
    return arguments;
}

}  // namespace quenvale
