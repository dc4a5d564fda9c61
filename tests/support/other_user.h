#pragma once

// Another local user, for the tests of what one user can do to another's
// pending clear, and the local sockets it reaches.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace quenvale::testing {

// The addresses that the process listens on with a local socket, as
// /proc/net/unix gives them: a path, or "@" and an abstract name.
std::vector<std::string> listeningAddresses(pid_t pid);

// A local stream socket connected to `address` (as listeningAddresses
// gives it), or -1 with errno set. Does not wait: a listener whose backlog
// is full refuses.
int connectTo(const std::string& address);

// Why a test that needs another local user must be skipped: only root can
// become one. Empty when it can.
std::string otherUserSkipReason();

// Runs `body` in a child process as another local user (uid and gid 65534,
// no supplementary groups) and returns what it returned (0 to 124); -1 when
// the child could not become that user or did not end within `timeoutMs`.
int runAsOtherUser(const std::function<int()>& body, int timeoutMs = 20000);

// Starts `body` as that user in a child that runs on after the call, until
// `stop`: the call returns once `body` has written a byte to the descriptor
// it is given, and false when that byte is not '1' (or never comes).
class OtherUserProcess {
public:
    explicit OtherUserProcess(const std::function<void(int ready)>& body);
    OtherUserProcess(const OtherUserProcess&) = delete;
    OtherUserProcess& operator=(const OtherUserProcess&) = delete;
    ~OtherUserProcess() { stop(); }
    bool ready() const { return ready_; }
    void stop();

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace quenvale::testing
