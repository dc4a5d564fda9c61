// The masked reader away from a terminal: a value never holds the bytes that
// steer it, stays within the limit, and the echo is asterisks and erases.

#include "invariants.h"
#include "masked_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenvale;
    MemoryByteSource in({data, size});
    StringSink out;
    Secret line;
    const bool ok = readMasked(in, out, "", line) == MaskedRead::Line;
    fuzz::check(in.consumed() <= size, "consumed beyond the input");
    fuzz::check(ok || line.empty(), "a failed read kept bytes");
    fuzz::check(line.size() <= maskedLineLimit, "value over the limit");
    for (std::uint8_t b : line.bytes()) {
        fuzz::check(b != 0 && b != 3 && b != 8 && b != 10 && b != 13 && b != 127, "steering byte in value");
    }
    std::string_view echo = out.text();
    std::size_t stars = 0;
    while (!echo.empty()) {
        if (echo.front() == '*') {
            ++stars;
            echo.remove_prefix(1);
        } else {
            fuzz::check(echo.substr(0, 3) == "\b \b", "echo other than * and erase");
            echo.remove_prefix(3);
        }
    }
    fuzz::check(!ok || stars >= line.size(), "fewer stars than bytes");
    return 0;
}
