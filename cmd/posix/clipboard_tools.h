#pragma once

// The programs that reach the clipboard of the display that the variables
// name (Wayland's wl-clipboard, X11's xclip or xsel), found on PATH.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvale {

// One way to the clipboard: the tools' command lines and the only
// variables they are given.
struct ClipboardTools {
    std::string name;   // the tool, as a failure's reason names it
    std::string place;  // the clipboard's server, however its variable is spelled
    std::vector<std::string> copy;         // takes the text on standard input
    std::vector<std::string> paste;        // writes the text on standard output
    std::vector<std::string> clear;        // run with empty input
    std::vector<std::string> environment;  // NAME=value, all the tools get
};

// The absolute path of the executable file `name` in a folder of PATH.
// Relative folders (an empty entry means the current one) are passed over,
// so that the folder the program runs in cannot choose what it runs.
std::optional<std::string> findTool(std::string_view name);

// The tools for Wayland when WAYLAND_DISPLAY is set and wl-copy and
// wl-paste are there; else for X11 when DISPLAY is set, xclip or else
// xsel; else none.
std::optional<ClipboardTools> findClipboard();

}  // namespace quenvale
