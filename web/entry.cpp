#include "entry.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include <unistd.h>

#include "quenvale/password.h"
#include "quenvale/secret.h"

namespace {

constexpr std::uint32_t allClasses =
    quenvaleDigits | quenvaleLower | quenvaleUpper | quenvalePunctuation;

// The core's password, copied out and wiped with its Secret; a function of
// its own so that its frame lies below the caller's stack wipe.
[[gnu::noinline]] void derive(std::span<const std::uint8_t> master,
                              std::span<const std::uint8_t> scene, std::uint32_t classes,
                              std::span<std::uint8_t, quenvale::passwordLength> result) {
    const quenvale::Secret password =
        quenvale::Password(master, scene, (classes & quenvaleDigits) != 0,
                           (classes & quenvaleLower) != 0, (classes & quenvaleUpper) != 0,
                           (classes & quenvalePunctuation) != 0);
    std::copy(password.bytes().begin(), password.bytes().end(), result.begin());
}

}  // namespace

extern "C" {

__attribute__((export_name("QuenvaleReserve"))) std::uint8_t* QuenvaleReserve(
    std::size_t size) noexcept {
    // malloc, not new: the module has no exceptions, and its operator new
    // aborts when the memory is full, even the nothrow one.
    return static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(size, 1)));
}

__attribute__((export_name("QuenvaleRelease"))) void QuenvaleRelease(std::uint8_t* buffer,
                                                                      std::size_t size) noexcept {
    if (buffer != nullptr) {
        quenvale::wipe({buffer, size});
        std::free(buffer);
    }
}

__attribute__((export_name("QuenvaleBreak"))) std::uintptr_t QuenvaleBreak() noexcept {
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
}

__attribute__((export_name("QuenvaleDerive"))) int QuenvaleDerive(
    const std::uint8_t* master, std::size_t masterSize, const std::uint8_t* scene,
    std::size_t sceneSize, std::uint32_t classes, std::uint8_t* result) noexcept {
    const std::span<std::uint8_t, quenvale::passwordLength> out(result, quenvale::passwordLength);
    // Checked here, so that the core's own refusal, an exception, never
    // starts: the module is built without exception handling.
    if (classes == 0 || (classes & ~allClasses) != 0) {
        quenvale::wipe(out);
        return quenvaleNoClass;
    }
    derive({master, masterSize}, {scene, sceneSize}, classes, out);
    quenvale::wipeStack();
    return quenvaleDerived;
}
}
