// quenvale: derives a password from a master password and a scene code.

#include "arguments.h"
#include "dialogue.h"
#include "hardening.h"
#include "quenvale/password.h"
#include "quenvale/secret.h"
#include "standard_input.h"
#include "standard_output.h"

namespace {

constexpr std::string_view banner = "Quenvalev0.1.0 by the Quenvale developers\n";
constexpr std::string_view resultHeading = "生成的分发密码为:\n";

}  // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<quenvale::ByteSink> out = quenvale::standardOutput();
    quenvale::forbidMemoryDumps();

    out->write(banner);

    quenvale::Secret originPassword;
    quenvale::Secret sceneCode;
    quenvale::ClassChoice choice;
    if (!quenvale::takeTwoArguments(argc, argv, originPassword, sceneCode)) {
        // Any other count asks instead; the arguments are not used at all.
        const std::unique_ptr<quenvale::ByteSource> in = quenvale::standardInput();
        quenvale::runDialogue(*in, *out, originPassword, sceneCode, choice);
    }

    const quenvale::Secret password =
        quenvale::Password(originPassword.bytes(), sceneCode.bytes(), choice.useDigit,
                           choice.useLower, choice.useUpper, choice.usePunct);
    originPassword.clear();
    sceneCode.clear();
    out->write(resultHeading);
    out->write(password.bytes());
    out->write("\n");
    return 0;
}
