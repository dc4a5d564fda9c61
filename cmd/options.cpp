#include "options.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "clipboard.h"
#include "quenvale/version.h"

namespace quenvale {

const std::string_view usageText =
    "usage: quenvale                             the dialogue: asks for the master\n"
    "                                            password, scene code and classes\n"
    "       quenvale ORIGIN-PASSWORD SCENE-CODE  the password over all four classes\n"
    "       quenvale --copy | -c                 the dialogue, then to the clipboard\n"
    "       quenvale --help | -h | /?            this text\n"
    "       quenvale --version | -V              the version\n"
    "\n"
    "Two arguments are always the master password and the scene code, even when they\n"
    "look like options; any other argument, or three or more, start the dialogue.\n"
    "The two-argument form leaves the master password in the shell's history.\n"
    "\n"
    "The dialogue: the master password shows one * per byte; Backspace erases one,\n"
    "Enter ends it, Ctrl-C or the end-of-input key (Ctrl-D; Ctrl-Z on Windows) asks\n"
    "once more with echo off. The scene code and the classes are the first word of\n"
    "their line. Classes: d digits, l lower-case, u upper-case, p punctuation, in any\n"
    "order and combination; Enter alone takes all four.\n"
    "\n"
    "--copy: the clipboard is cleared after 45 s if it still holds the password;\n"
    "QUENVALE_CLEAR_SECONDS=N clears after N seconds instead, 0 never. On Linux it\n"
    "uses wl-copy (Wayland), xclip or xsel (X11), else the terminal's clipboard\n"
    "escape (OSC 52); on Windows the system clipboard, kept out of its history and\n"
    "cloud sync. With no clipboard the password is shown as usual.\n"
    "\n"
    "Manual: man quenvale (Windows: quenvale.1.txt in the ZIP)\n";

const std::string_view versionText = "quenvale " QUENVALE_VERSION "\n";

Option readOption(int argc, const char* const* argv) noexcept {
    if (argc != 2) {
        return Option::None;
    }
    const std::string_view word = argv[1];
    if (word == "--help" || word == "-h" || word == "/?") return Option::Help;
    if (word == "--version" || word == "-V") return Option::Version;
    if (word == "--copy" || word == "-c") return Option::Copy;
    return Option::None;
}

unsigned clearSecondsFrom(const char* value) noexcept {
    if (value == nullptr || *value == '\0' || std::strlen(value) > 5) {
        return defaultClearSeconds;
    }
    unsigned seconds = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return defaultClearSeconds;
        }
        seconds = seconds * 10 + static_cast<unsigned>(*c - '0');
    }
    return seconds > maxClearSeconds ? defaultClearSeconds : seconds;
}

namespace {

constexpr std::string_view resultHeading = "生成的分发密码为:\n";

std::string copiedLine(unsigned seconds) {
    if (seconds == 0) {
        return "密码已复制到剪贴板，不会自动清除(password copied to the clipboard, not cleared)\n";
    }
    const std::string n = std::to_string(seconds);
    return "密码已复制到剪贴板，" + n + " 秒后清除(password copied to the clipboard, cleared in " + n +
           " seconds)\n";
}

}  // namespace

void deliverByCopy(Secret& password, ByteSink& out) {
    const unsigned seconds = clearSecondsFrom(std::getenv("QUENVALE_CLEAR_SECONDS"));
    const CopyResult result = copyToClipboard(password, seconds, out);
    switch (result.outcome) {
        case CopyOutcome::Copied:
            out.write(resultHeading);
            out.write(copiedLine(seconds));
            return;
        case CopyOutcome::ByTerminal:
            // The terminal gives no answer: whether it took the text, and
            // what the clipboard holds later, cannot be seen from here.
            out.write(resultHeading);
            out.write(
                "密码已经由终端复制到剪贴板，取决于终端是否支持，不会自动清除"
                "(password sent to the clipboard through the terminal, if the terminal allows "
                "it; not cleared)\n");
            return;
        case CopyOutcome::NoClipboard:
            out.write("未找到剪贴板，密码显示如下(no clipboard found, the password is shown below)\n");
            break;
        case CopyOutcome::Failed:
            out.write("复制到剪贴板失败，密码显示如下(copying to the clipboard failed: " + result.reason +
                      "; the password is shown below)\n");
            break;
    }
    out.write(resultHeading);
    out.write(password.bytes());
    out.write("\n");
}

}  // namespace quenvale
