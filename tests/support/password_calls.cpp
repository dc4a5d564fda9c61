// Derives a password as often as its argument says (once without one),
// with the secrets' memory locked as the program locks it: the instruction
// budget of one Password call is the difference between two such runs.

#include <array>
#include <cstdint>
#include <cstdlib>

#include "memory_lock.h"
#include "quenvale/password.h"

int main(int argc, char** argv) {
    quenvale::lockSecretMemory();
    constexpr std::array<std::uint8_t, 18> origin = {'m', 'y', ' ', 'm', 'a', 's', 't', 'e', 'r',
                                                     ' ', 'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};
    constexpr std::array<std::uint8_t, 10> scene = {'g', 'i', 't', 'h', 'u', 'b', '.', 'c', 'o', 'm'};
    const long calls = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
    for (long i = 0; i < calls; ++i) {
        const quenvale::Secret password = quenvale::Password(origin, scene, true, true, true, true);
        asm volatile("" : : "r"(password.data()) : "memory");
    }
    return 0;
}
