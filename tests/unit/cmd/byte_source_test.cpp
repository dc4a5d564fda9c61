// The standard input's byte source on the descriptors it can be given.

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#include "process.h"
#include "standard_input.h"

namespace quenvale {
namespace {

// A read that fails for good ends the input at once: standard input closed
// (`quenvale <&-`), or a terminal whose other side has gone. Retrying such a
// read would spin at full speed for ever.
TEST(StandardInput, AReadThatFailsForGoodEndsTheInput) {
    const struct {
        const char* name;
        std::function<bool()> makeStandardInput;
    } cases[] = {
        {"closed", [] { return ::close(STDIN_FILENO) == 0; }},
        {"terminal hung up",
         [] {
             int master = -1, slave = -1;
             if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
             ::close(master);
             return dup2(slave, STDIN_FILENO) == STDIN_FILENO;
         }},
    };
    for (const auto& c : cases) {
        const int status = testing::statusOfChild(
            [&c] {
                if (!c.makeStandardInput()) return 1;
                std::uint8_t byte;
                return standardInput()->next(byte) == Input::Byte ? 2 : 0;
            },
            nullptr, 5000);
        EXPECT_EQ(status, 0) << c.name << (status < 0 ? ": still reading after 5 s" : "");
    }
}

}  // namespace
}  // namespace quenvale
