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

int main(int argc, char** argv) {
    // A closed standard output must not end the run: failed writes are dropped.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    quenvale::forbidMemoryDumps();

    quenvale::FdSink out(1);
    out.write(banner);

    quenvale::Secret originPassword;
    quenvale::Secret sceneCode;
    quenvale::ClassChoice choice;
    if (argc == 3) {
        originPassword = argumentBytes(argv[1]);
        sceneCode = argumentBytes(argv[2]);
        // They were visible until now; they stay in the shell's history.
        quenvale::scrubArguments({argv + 1, 2});
    } else {
        // Any other count asks instead; the arguments are not used at all.
        quenvale::FdByteSource in(0);
        quenvale::runDialogue(in, out, originPassword, sceneCode, choice);
    }

    const quenvale::Secret password =
        quenvale::Password(originPassword.bytes(), sceneCode.bytes(), choice.useDigit,
                           choice.useLower, choice.useUpper, choice.usePunct);
    originPassword.clear();
    sceneCode.clear();
    out.write(resultHeading);
    out.write(password.bytes());
    out.write("\n");
    return 0;
}
