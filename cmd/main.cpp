// quenvale: derives a password from a master password and a scene code.

#include <memory>
#include <utility>
#include <vector>

#include "arguments.h"
#include "clipboard.h"
#include "dialogue.h"
#include "dump_guard.h"
#include "memory_lock.h"
#include "options.h"
#include "quenvale/password.h"
#include "quenvale/secret.h"
#include "quenvale/version.h"
#include "result.h"
#include "standard_input.h"
#include "standard_output.h"
#include "usage.h"
#include "vector_registers.h"
#include "window.h"

namespace {

constexpr std::string_view banner = "Quenvalev" QUENVALE_VERSION " by the Quenvale developers\n";

}  // namespace

// The wipeStack() calls below: the functions that handled a secret have
// returned, but their dead frames below this one (and the vector registers
// they spilled there) still hold copies that no wipe of a named buffer
// reaches.
int main(int argc, char** argv) {
    if (quenvale::servePendingClear()) {
        return 0;
    }
    // Read before the arguments are overwritten; holds no copy of them.
    const quenvale::Option option = quenvale::readOption(argc, argv);
    // Before the first copy of a secret: from here on every secret's storage
    // is locked, and none of them locks it again.
    const bool locked = quenvale::lockSecretMemory();
    // As early as can be: until they are overwritten, any local user reads the
    // arguments in /proc/PID/cmdline.
    std::vector<quenvale::Secret> arguments = quenvale::takeArguments(argc, argv);
    quenvale::Secret originPassword;
    quenvale::Secret sceneCode;
    const bool twoArguments = arguments.size() == 2;
    if (twoArguments) {
        originPassword = std::move(arguments[0]);
        sceneCode = std::move(arguments[1]);
    }
    // Any other count asks instead; the arguments are not used at all.
    arguments.clear();
    quenvale::forbidMemoryDumps();
    const std::unique_ptr<quenvale::ByteSink> out = quenvale::standardOutput();

    if (option == quenvale::Option::Help || option == quenvale::Option::Version) {
        // The answer alone, so that scripts can read it.
        out->write(option == quenvale::Option::Help ? quenvale::usageText : quenvale::versionText);
        return 0;
    }
    out->write(banner);

    quenvale::ClassChoice choice;
    const std::unique_ptr<quenvale::ByteSource> in = quenvale::standardInput();
    if (!twoArguments) {
        // Said to a person only: the answers' output that scripts read stays as it is.
        if (!locked && quenvale::standardOutputIsTerminal()) {
            out->write(quenvale::unlockedMemoryNotice);
        }
        const bool answered = quenvale::runDialogue(*in, *out, originPassword, sceneCode, choice);
        quenvale::wipeStack();
        quenvale::clearVectorRegisters();
        // The terminal hung up, or is another session's: what was typed is
        // no answer, and nothing is derived from it.
        if (!answered) return 1;
    }

    quenvale::Secret password =
        quenvale::Password(originPassword.bytes(), sceneCode.bytes(), choice.useDigit,
                           choice.useLower, choice.useUpper, choice.usePunct);
    originPassword.clear();
    sceneCode.clear();
    quenvale::wipeStack();
    quenvale::clearVectorRegisters();
    quenvale::deliverResult(password, option == quenvale::Option::Copy, *out);
    quenvale::holdOwnWindow(*in, *out, password);
    password.clear();
    quenvale::wipeStack();
    quenvale::clearVectorRegisters();
    return 0;
}
