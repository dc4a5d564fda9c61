// Reads words until the input is used up: every read makes progress, never
// consumes more than there is, and yields a word without white space.

#include "invariants.h"
#include "word_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenvale;
    MemoryByteSource in({data, size});
    std::size_t before = 0;
    do {
        before = in.consumed();
        Secret value;
        readWord(in, value);
        fuzz::check(in.consumed() <= size, "consumed beyond the input");
        fuzz::check(fuzz::hasNoWhiteSpace(value.bytes()), "white space in a word");
    } while (in.consumed() > before);
    fuzz::check(in.consumed() == size, "input left that no read takes");
    return 0;
}
