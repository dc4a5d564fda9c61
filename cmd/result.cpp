/*
 * Presents the result: either the password printed under a heading, or a copy to the clipboard
 * with a clear delay read from QUENVALE_CLEAR_SECONDS, followed by a line saying how the copy
 * went. Only NoClipboard and Failed fall through to printing the password.
 */
#include "result.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "clipboard.h"

namespace quenvale {

unsigned clearSecondsFrom(const char* value) noexcept {
    // Five digits hold a day; more could only wrap.
    if (value == nullptr || *value == '\0' || std::strlen(value) > 5) {
        return defaultClearSeconds;
    }
    unsigned seconds = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        // Any non-digit, a sign or a space included, rejects the whole value; "30s" gives the
        // default, not 30.
        if (*c < '0' || *c > '9') {
            return defaultClearSeconds;
        }
        seconds = seconds * 10 + static_cast<unsigned>(*c - '0');
    }
    // Zero passes through, and copiedLine reports it as not cleared.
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

// The terminal gives no answer: whether it took the text, and what the
// clipboard holds later, cannot be seen from here.
std::string terminalLine(const std::string& failure) {
    // An empty reason means the terminal path came without a failed copy before it. Otherwise the
    // reason says why the copy failed.
    if (failure.empty()) {
        return "密码已经由终端复制到剪贴板，取决于终端是否支持，不会自动清除"
               "(password sent to the clipboard through the terminal, if the terminal allows it; "
               "not cleared)\n";
    }
    return "复制到剪贴板失败，密码已经由终端复制到剪贴板，取决于终端是否支持，不会自动清除"
           "(copying to the clipboard failed: " +
           failure +
           "; password sent to the clipboard through the terminal instead, if the terminal allows it; "
           "not cleared)\n";
}

void show(const Secret& password, ByteSink& out) {
    out.write(resultHeading);
    out.write(password.bytes());
    out.write("\n");
}

}  // namespace

void deliverResult(Secret& password, bool copy, ByteSink& out) {
    if (!copy) {
        show(password, out);
        return;
    }
    const unsigned seconds = clearSecondsFrom(std::getenv("QUENVALE_CLEAR_SECONDS"));
    const CopyResult result = copyToClipboard(password, seconds, out);
    switch (result.outcome) {
        // Copied and ByTerminal return without showing the password, so the heading stands above a
        // status line only.
        case CopyOutcome::Copied:
            out.write(resultHeading);
            out.write(copiedLine(seconds));
            return;
        case CopyOutcome::ByTerminal:
            out.write(resultHeading);
            out.write(terminalLine(result.reason));
            return;
        case CopyOutcome::NoClipboard:
            out.write("未找到剪贴板，密码显示如下(no clipboard found, the password is shown below)\n");
            break;
        case CopyOutcome::Failed:
            out.write("复制到剪贴板失败，密码显示如下(copying to the clipboard failed: " + result.reason +
                      "; the password is shown below)\n");
            break;
    }
    show(password, out);
}

}  // namespace quenvale
