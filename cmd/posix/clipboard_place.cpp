/*
 * Turns DISPLAY and WAYLAND_DISPLAY values into one canonical name per clipboard server. x11Place
 * splits off the number, the screen, the host and the protocol, then rebuilds a lower-case key;
 * waylandPlace strips the runtime folder.
 */
#include "clipboard_place.h"

#include <algorithm>
#include <cctype>

namespace quenvale {
namespace {

// An empty text is not all digits, so ":" or ":0." keeps its own spelling.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

std::string x11Place(std::string_view display) {
    const std::string spelled = "x11-" + std::string(display);
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) return spelled;
    std::string_view number = display.substr(colon + 1);
    if (const std::size_t dot = number.find('.'); dot != std::string_view::npos) {
        if (!allDigits(number.substr(dot + 1))) return spelled;
        number = number.substr(0, dot);
    }
    if (!allDigits(number)) return spelled;
    // Leading zeros go, but never the last digit: "007" becomes "7", "000" becomes "0".
    number.remove_prefix(std::min(number.find_first_not_of('0'), number.size() - 1));

    // A host that ends in ':' (host::N) is DECnet's; a '/' before the host
    // ends the protocol's name, unless the whole is a socket's path.
    std::string_view host = display.substr(0, colon);
    std::string_view protocol;
    // A slash at position 0 starts a socket path, not a protocol, so "/tmp/x:0" keeps its host
    // whole.
    if (const std::size_t slash = host.find('/'); slash != std::string_view::npos && slash != 0) {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    const std::string lowerProtocol = lowerCase(protocol);
    const bool localProtocol = protocol.empty() || lowerProtocol == "unix" || lowerProtocol == "local";
    // ":0.0", "unix:0" and "local/:00" all become "x11-:0".
    if (localProtocol && (host.empty() || host == "unix")) {
        return "x11-:" + std::string(number);
    }
    // A path host keeps its case; "tcp/Host:1" becomes "x11-tcp/host:1".
    const std::string hostName = !host.empty() && host.front() == '/' ? std::string(host) : lowerCase(host);
    return "x11-" + (protocol.empty() ? "" : lowerProtocol + "/") + hostName + ":" + std::string(number);
}

std::string waylandPlace(std::string_view display, const char* runtimeFolder) {
    if (runtimeFolder != nullptr && *runtimeFolder != '\0' && !display.empty() && display.front() == '/') {
        std::string folder = runtimeFolder;
        if (folder.back() != '/') folder += '/';
        // The name must be non-empty and directly in the folder. With folder "/run/user/5",
        // "/run/user/5/wayland-0" and "wayland-0" both give "wayland-wayland-0".
        if (display.size() > folder.size() && display.substr(0, folder.size()) == folder &&
            display.find('/', folder.size()) == std::string_view::npos) {
            display.remove_prefix(folder.size());
        }
    }
    return "wayland-" + std::string(display);
}

}  // namespace quenvale
