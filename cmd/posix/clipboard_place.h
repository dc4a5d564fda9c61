#pragma once

// Which clipboard a display variable names: one name per server, however
// the variable spells it, so that a copy replaces the pending clear of an
// earlier copy to the same clipboard and of no other.

#include <string>
#include <string_view>

namespace quenvale {

// For DISPLAY ([protocol/][host]:number[.screen]): "x11-:N" for the local
// server N (no host, or "unix"; the screen left out, the number without
// leading zeros), "x11-HOST:N" for another host (lower-case) and its
// protocol if one is named. A value that is not of that form stands for
// itself.
std::string x11Place(std::string_view display);

// For WAYLAND_DISPLAY: the socket's name in the runtime folder, whether it
// is given as that name or as its path in `runtimeFolder` (XDG_RUNTIME_DIR,
// may be null); "wayland-" and that name, or the path given.
std::string waylandPlace(std::string_view display, const char* runtimeFolder);

}  // namespace quenvale
