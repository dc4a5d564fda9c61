#pragma once

// What the clipboard's POSIX code needs that POSIX does not give: one form
// per system, this one for Linux in cmd/linux/. A port to another system
// writes these few functions (a BSD has kqueue timers, getpeereid and
// closefrom; no abstract socket names).

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <string_view>

namespace quenvale {

// A descriptor that poll(2) sees readable once `seconds` have passed,
// counting the time that the machine sleeps (suspended): a clear is due so
// long after its copy, however long the lid was closed. -1 on failure.
int startDueTimer(unsigned seconds) noexcept;

// The user at the other end of a connected local socket, as the system
// recorded it when that end connected or listened; (uid_t)-1 if unknown.
uid_t peerUser(int socket) noexcept;

// A socket name that leaves no file behind and vanishes with the last
// socket that holds it (Linux's abstract names), for `name`, into
// `address`. Any local user can take such a name first, so its holder must
// be checked (peerUser) and nothing may wait on it. Returns the address's
// length, or 0 where the system has no such names.
socklen_t addressWithoutFile(std::string_view name, sockaddr_un& address) noexcept;

// Closes every descriptor from `first` up.
void closeDescriptorsFrom(int first) noexcept;

}  // namespace quenvale
