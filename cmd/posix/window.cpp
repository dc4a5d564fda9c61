#include "window.h"

namespace quenvale {

// A terminal is never opened for one program and closed with it.
void holdOwnWindow(ByteSink&, const Secret&) noexcept {}

}  // namespace quenvale
