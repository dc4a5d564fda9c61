#pragma once

// The name by which a copy finds the pending clear that an earlier copy of
// the same user left on the same clipboard: a local socket, in the user's
// private runtime folder where there is one, else (on Linux) an abstract
// name that any user could take first.

#include <sys/types.h>

#include <string>
#include <vector>

namespace quenvale {

// How long a copy waits for an earlier clear to end (it clears first if
// the clipboard still holds its text) before it goes on without the name.
inline constexpr int takeOverLimitMs = 3000;

struct PendingClearName {
    int listener = -1;  // non-blocking; -1: no name, nobody can end this clear early
    std::string path;   // the socket's file, when the name is one
    dev_t device = 0;   // and that file's identity, to remove it only while it is its own
    ino_t inode = 0;
};

// Takes the name for `place` (clipboard_place.h). The pending clear that
// holds it, if it is this user's, is asked to clear now and end, and is
// waited for; a name that another user holds, a clear that does not end
// within takeOverLimitMs, or any failure gives no name, and the copy goes
// on all the same. Never waits longer, whatever another user does.
PendingClearName takePendingClearName(const std::string& place);

// In the pending clear, when the listener is readable: whether a later copy
// of this user's is calling. Its connection is then kept open until this
// process ends, which tells the caller that the clear is done. A caller of
// another user is sent away. Never waits.
bool laterCopyCalls(const PendingClearName& name, std::vector<int>& callers);

// Closes the listener and removes the socket's file if it is still this
// name's own: the name is free for the next copy.
void giveUpPendingClearName(PendingClearName& name) noexcept;

// Closes this process's descriptor of the name and leaves the file, which
// another process (the detached clear) holds now.
void closePendingClearName(PendingClearName& name) noexcept;

}  // namespace quenvale
