/*
 * Helps tests that act as a second local user (uid and gid 65534): it finds the local sockets a
 * process listens on, connects to one without blocking, and runs code in a forked child that
 * switches to that user. runAsOtherUser runs a body to its end through statusOfChild.
 * OtherUserProcess keeps its child alive until stop(), and learns whether it is ready from one
 * byte on a close-on-exec pipe. Each child asks for SIGKILL when its parent dies.
 */
#include "other_user.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "process.h"

namespace quenvale::testing {

// Works in two passes: it takes socket inodes from the process's /proc fd links, then keeps the
// /proc/net/unix lines that match one of them and carry the listening flag. The error_code
// overloads turn an unreadable directory into an empty list.
std::vector<std::string> listeningAddresses(pid_t pid) {
    std::vector<std::string> inodes;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        // A link reads "socket:[12345]"; dropping the 8-character prefix and the closing bracket
        // leaves "12345".
        if (target.rfind("socket:[", 0) == 0) inodes.push_back(target.substr(8, target.size() - 9));
    }
    std::vector<std::string> addresses;
    std::ifstream table("/proc/net/unix");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        // Num RefCount Protocol Flags Type St Inode Path; the flag 0x10000 is a listener.
        if (f.size() != 8 || (std::stoul(f[3], nullptr, 16) & 0x10000) == 0) continue;
        for (const std::string& inode : inodes) {
            // Sockets without a path have only 7 fields and were skipped above, so only named
            // listeners are returned.
            if (f[6] == inode) addresses.push_back(f[7]);
        }
    }
    return addresses;
}

int connectTo(const std::string& address) {
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    // An empty address, or one that would fill sun_path, is refused with ENAMETOOLONG.
    if (address.empty() || address.size() >= sizeof local.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(local.sun_path, address.data(), address.size());
    // "@name" becomes an abstract address: a zero byte in place of the '@', then the name.
    if (address[0] == '@') local.sun_path[0] = '\0';
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The length counts the family and the address bytes with no terminating zero, since abstract
    // names are matched on their exact length; for "@x" it is offsetof(sun_path) + 2.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
    // connect(2) takes the address as bytes.
    std::vector<char> bytes(size);
    std::memcpy(bytes.data(), &local, size);
    // errno is saved around close so that the caller sees connect's own error.
    if (::connect(s, static_cast<const sockaddr*>(static_cast<const void*>(bytes.data())), size) != 0) {
        const int e = errno;
        ::close(s);
        errno = e;
        return -1;
    }
    return s;
}

namespace {

// The uid and gid that both kinds of child switch to.
constexpr uid_t otherUser = 65534;

// In a child: becomes the other user; false if it cannot.
bool becomeOtherUser() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    // Groups are dropped first and the gid is set before the uid, because once the uid is no
    // longer 0 the others cannot change; getuid then confirms the switch.
    return ::setgroups(0, nullptr) == 0 && ::setgid(otherUser) == 0 && ::setuid(otherUser) == 0 &&
           ::getuid() == otherUser;
}

}  // namespace

std::string otherUserSkipReason() {
    if (::geteuid() != 0) {
        return "needs root, to run part of the test as a second local user (uid 65534)";
    }
    return "";
}

int runAsOtherUser(const std::function<int()>& body, int timeoutMs) {
    // 125 marks a child that could not switch users. A body that returns 125 is reported the same
    // way, as -1, and statusOfChild's -1 on timeout passes straight through.
    constexpr int refused = 125;
    const int status = statusOfChild([&] { return becomeOtherUser() ? body() : refused; }, nullptr, timeoutMs);
    return status == refused ? -1 : status;
}

OtherUserProcess::OtherUserProcess(const std::function<void(int ready)>& body) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        // A failed switch writes "0" so that the parent sees the refusal at once instead of
        // waiting out its poll.
        if (!becomeOtherUser()) {
            if (::write(ready[1], "0", 1) < 0) _exit(1);
            _exit(1);
        }
        // `body` must write '1' once it is ready. The child then sleeps until stop() kills it, so
        // `body` returning does not end it.
        body(ready[1]);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    pollfd p = {ready[0], POLLIN, 0};
    char c = 0;
    // Waits up to 20 seconds for the byte. A timeout, the end of the pipe, or any byte other than
    // '1' leaves ready_ false, while the child runs on until stop().
    ready_ = ::poll(&p, 1, 20000) == 1 && ::read(ready[0], &c, 1) == 1 && c == '1';
    ::close(ready[0]);
}

void OtherUserProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Resetting pid_ makes a second stop(), such as the destructor's, do nothing.
        pid_ = -1;
    }
}

}  // namespace quenvale::testing
