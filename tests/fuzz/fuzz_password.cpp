// Password over arbitrary strings and class choices: sixteen characters of
// the chosen sets only, the same every time.

#include <string_view>

#include "invariants.h"
#include "quenvale/password.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenvale;
    if (size < 2) return 0;
    // 1 + data[0] % 15 gives 1 to 15, so at least one of the four class bits is always set. For
    // example, data[0] = 15 gives a mask of 1, digits only.
    const unsigned mask = 1 + data[0] % 15;
    // The two control bytes are skipped, and what remains is split into the origin and scene
    // inputs.
    const std::span<const std::uint8_t> rest(data + 2, size - 2);
    // The cut lies in 0..rest.size(), so either input may be empty.
    const std::size_t cut = data[1] % (rest.size() + 1);
    const bool d = mask & 1, l = mask & 2, u = mask & 4, p = mask & 8;

    const Secret first = Password(rest.first(cut), rest.subspan(cut), d, l, u, p);
    // A second call on the same input must give the same bytes, since the password is derived, not
    // random.
    const Secret second = Password(rest.first(cut), rest.subspan(cut), d, l, u, p);
    fuzz::check(first.size() == passwordLength, "password length");
    fuzz::check(std::equal(first.bytes().begin(), first.bytes().end(), second.bytes().begin()),
                "not deterministic");
    for (std::uint8_t c : first.bytes()) {
        // Each character must belong to a class whose flag is set. The punctuation set is the
        // sixteen symbols listed here.
        const bool ok = (d && c >= '0' && c <= '9') || (l && c >= 'a' && c <= 'z') ||
                        (u && c >= 'A' && c <= 'Z') ||
                        (p && std::string_view("~!@#$%^&*():;,.?").find(static_cast<char>(c)) !=
                                  std::string_view::npos);
        fuzz::check(ok, "character outside the chosen sets");
    }
    return 0;
}
