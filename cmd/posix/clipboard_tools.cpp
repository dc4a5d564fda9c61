/*
 * Looks up wl-clipboard, xclip or xsel on PATH and builds their command lines. findClipboard tries
 * Wayland first and X11 second. Each tool gets only the display variables it needs, plus the
 * clipboard's place from clipboard_place.h.
 */
#include "clipboard_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "clipboard_place.h"

namespace quenvale {

std::optional<std::string> findTool(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return std::nullopt;
    }
    // Each pass takes the text up to the next colon. The last entry has no colon, so substr takes
    // the rest and the loop ends at npos.
    for (std::string_view rest = path;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate(folder);
            candidate += '/';
            candidate += name;
            struct stat st {};
            // stat follows links; S_ISREG rejects directories, and access checks the execute bit
            // for the real user.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(colon + 1);
    }
}

namespace {

// An unset variable is left out rather than passed empty.
void keepVariable(std::vector<std::string>& environment, const char* name) {
    if (const char* value = std::getenv(name)) {
        environment.push_back(std::string(name) + '=' + value);
    }
}

std::optional<ClipboardTools> wayland(std::string_view display) {
    const auto copy = findTool("wl-copy");
    const auto paste = findTool("wl-paste");
    // Both tools are needed, since pasting is part of the clipboard's use. If either is missing,
    // findClipboard goes on to X11.
    if (!copy || !paste) {
        return std::nullopt;
    }
    const std::string type = "text/plain;charset=utf-8";
    ClipboardTools c;
    c.name = "wl-copy";
    c.place = waylandPlace(display, std::getenv("XDG_RUNTIME_DIR"));
    // The paste adds --no-newline, so the text it reads back carries no added line end.
    c.copy = {*copy, "--type", type};
    c.paste = {*paste, "--no-newline", "--type", type};
    // An empty text: wl-copy --clear is not honoured by every compositor
    // (weston ignores it).
    c.clear = c.copy;
    keepVariable(c.environment, "WAYLAND_DISPLAY");
    keepVariable(c.environment, "XDG_RUNTIME_DIR");
    // wl-copy runs `cat` to take its input: the system's, not one that the
    // caller's PATH names.
    c.environment.push_back("PATH=/usr/bin:/bin");
    return c;
}

// None of these tools can offer a second target beside the text, so the
// x-kde-passwordManagerHint mark for clipboard managers cannot be set
// through them.
std::optional<ClipboardTools> x11(std::string_view display) {
    ClipboardTools c;
    c.place = x11Place(display);
    // xclip is preferred; xsel is used only when no xclip is found.
    if (const auto xclip = findTool("xclip")) {
        c.name = "xclip";
        c.copy = {*xclip, "-selection", "clipboard", "-in"};
        c.paste = {*xclip, "-selection", "clipboard", "-out"};
        // Copying empty standard input replaces the clipboard with empty text.
        c.clear = c.copy;
    } else if (const auto xsel = findTool("xsel")) {
        c.name = "xsel";
        c.copy = {*xsel, "--clipboard", "--input"};
        c.paste = {*xsel, "--clipboard", "--output"};
        c.clear = {*xsel, "--clipboard", "--clear"};
    } else {
        return std::nullopt;
    }
    keepVariable(c.environment, "DISPLAY");
    keepVariable(c.environment, "XAUTHORITY");
    keepVariable(c.environment, "HOME");  // for ~/.Xauthority
    return c;
}

}  // namespace

std::optional<ClipboardTools> findClipboard() {
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    // An empty WAYLAND_DISPLAY counts as unset. When the Wayland tools are missing, a set DISPLAY
    // still gets X11 tools.
    if (waylandDisplay != nullptr && *waylandDisplay != '\0') {
        if (auto tools = wayland(waylandDisplay)) {
            return tools;
        }
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return std::nullopt;
    }
    // DISPLAY is set but neither xclip nor xsel is found: nullopt.
    return x11(display);
}

}  // namespace quenvale
