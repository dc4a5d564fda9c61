#pragma once

// The terminal's own clipboard: the escape sequence OSC 52, which most
// current terminals (and tmux with set-clipboard on) take as "put this on
// the clipboard", over ssh too. The terminal gives no answer.

#include "output.h"
#include "quenvale/secret.h"

namespace quenvale {

// Writes to `out` the escape that puts `text` (its bytes, in base64) on
// the clipboard, as one write from a buffer that is wiped after.
void sendClipboardEscape(const Secret& text, ByteSink& out);

}  // namespace quenvale
