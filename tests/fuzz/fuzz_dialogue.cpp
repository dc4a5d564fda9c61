// The whole dialogue over arbitrary input: it always completes, leaves at
// least one class chosen, and a password can be derived from what it read.

#include "dialogue.h"
#include "invariants.h"
#include "quenvale/password.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenvale;
    MemoryByteSource in({data, size});
    StringSink out;
    Secret origin, scene;
    ClassChoice choice;
    fuzz::check(runDialogue(in, out, origin, scene, choice), "a dialogue from memory did not complete");
    fuzz::check(in.consumed() <= size, "consumed beyond the input");
    fuzz::check(choice.useDigit || choice.useLower || choice.useUpper || choice.usePunct,
                "no class chosen");
    fuzz::check(fuzz::hasNoWhiteSpace(scene.bytes()), "white space in the scene code");
    const Secret password =
        Password(origin.bytes(), scene.bytes(), choice.useDigit, choice.useLower, choice.useUpper, choice.usePunct);
    fuzz::check(password.size() == passwordLength, "password length");
    return 0;
}
