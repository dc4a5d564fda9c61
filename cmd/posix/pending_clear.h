#pragma once

// The process that a copy leaves behind to clear the clipboard later.

#include "clipboard_tools.h"
#include "pending_clear_name.h"
#include "quenvale/secret.h"

namespace quenvale {

// Leaves the clear of the clipboard that `tools` reach to a detached
// process of its own, in a session of its own, that outlives this run:
// after `seconds`, or at once when a later copy of this user's to the same
// clipboard calls on `name`, it clears the clipboard if it still holds
// `password`, and ends. `name` goes to that process: this one closes it.
// Returns once that process has locked the password's memory, or after a
// few seconds at most.
void detachPendingClear(const ClipboardTools& tools, Secret& password, unsigned seconds, PendingClearName& name);

}  // namespace quenvale
