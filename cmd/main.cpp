// quenvale: derives a password from a master password and a scene code.

#include <signal.h>

#include <cstring>

#include "byte_source.h"
#include "dialogue.h"
#include "hardening.h"
#include "output.h"
#include "quenvale/password.h"
#include "quenvale/secret.h"

namespace {

constexpr std::string_view banner = "Quenvalev0.1.0 by the Quenvale developers\n";
constexpr std::string_view resultHeading = "生成的分发密码为:\n";

quenvale::Secret argumentBytes(const char* arg) {
    quenvale::Secret bytes;
    const std::size_t size = std::strlen(arg);
    bytes.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(arg[i]));
    }
    return bytes;
}

}  // namespace

// The wipeStack() calls below: the functions that handled a secret have
// returned, but their dead frames below this one (and the vector registers
// they spilled there) still hold copies that no wipe of a named buffer
// reaches.
int main(int argc, char** argv) {
    // First of all: until they are overwritten, any local user reads the
    // arguments in /proc/PID/cmdline.
    quenvale::Secret originPassword;
    quenvale::Secret sceneCode;
    if (argc == 3) {
        originPassword = argumentBytes(argv[1]);
        sceneCode = argumentBytes(argv[2]);
        quenvale::scrubArguments({argv + 1, 2});
    }
    quenvale::lockMemory();
    quenvale::forbidMemoryDumps();
    // A closed standard output must not end the run: failed writes are dropped.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);

    quenvale::FdSink out(1);
    out.write(banner);

    quenvale::ClassChoice choice;
    if (argc != 3) {
        // Any other count asks instead; the arguments are not used at all.
        quenvale::FdByteSource in(0);
        quenvale::runDialogue(in, out, originPassword, sceneCode, choice);
        quenvale::wipeStack();
    }

    quenvale::Secret password =
        quenvale::Password(originPassword.bytes(), sceneCode.bytes(), choice.useDigit,
                           choice.useLower, choice.useUpper, choice.usePunct);
    originPassword.clear();
    sceneCode.clear();
    quenvale::wipeStack();
    out.write(resultHeading);
    out.write(password.bytes());
    out.write("\n");
    password.clear();
    quenvale::wipeStack();
    quenvale::clearVectorRegisters();
    return 0;
}
