#include "pending_clear_name.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "beyond_posix.h"

namespace quenvale {
namespace {

using Clock = std::chrono::steady_clock;

// XDG_RUNTIME_DIR when it is a folder of this user's that nobody else may
// enter: no other user can then take a name there, or even reach it.
std::optional<std::string> privateRuntimeFolder() {
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (folder == nullptr || folder[0] != '/') return std::nullopt;
    struct stat st {};
    if (::lstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0777) != 0700) {
        return std::nullopt;
    }
    return std::string(folder);
}

// The place as one file name: '/' and '%' written as %2F and %25.
std::string fileNameOf(const std::string& place) {
    std::string name = "quenvale-clear-";
    for (const char c : place) {
        if (c == '/') {
            name += "%2F";
        } else if (c == '%') {
            name += "%25";
        } else {
            name += c;
        }
    }
    return name;
}

struct Address {
    sockaddr_un local{};
    socklen_t size = 0;
    std::string path;  // empty for a name without a file
    const sockaddr* any() const { return static_cast<const sockaddr*>(static_cast<const void*>(&local)); }
};

std::optional<Address> addressOf(const std::string& place) {
    Address a;
    a.local.sun_family = AF_UNIX;
    if (const auto folder = privateRuntimeFolder()) {
        const std::string path = *folder + "/" + fileNameOf(place);
        if (path.size() < sizeof a.local.sun_path) {
            std::copy(path.begin(), path.end(), a.local.sun_path);
            a.size = static_cast<socklen_t>(sizeof a.local);
            a.path = path;
            return a;
        }
    }
    a.size = addressWithoutFile("quenvale-clear-" + std::to_string(::getuid()) + "-" + place, a.local);
    if (a.size == 0) return std::nullopt;
    return a;
}

int localSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

int millisLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

// Waits for the other end to close: the earlier clear has ended.
bool endedBy(int connection, Clock::time_point deadline) {
    for (;;) {
        pollfd p = {connection, POLLIN, 0};
        const int ready = ::poll(&p, 1, millisLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char byte = 0;
        const ssize_t n = ::read(connection, &byte, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Nothing is ever sent: a byte is not ours to read, but an end.
        if (n <= 0) return true;
    }
}

enum class Earlier { Ended, Stale, Busy, NotOurs };

// Connects to the holder of the name and, if it is this user's clear, waits
// for it to end. Never waits on a holder of another user's.
Earlier askEarlier(const Address& address, Clock::time_point deadline) {
    const int earlier = localSocket();
    if (earlier < 0) return Earlier::NotOurs;
    Earlier answer = Earlier::NotOurs;
    if (::connect(earlier, address.any(), address.size) == 0) {
        if (peerUser(earlier) == ::getuid() && endedBy(earlier, deadline)) answer = Earlier::Ended;
    } else if (errno == ECONNREFUSED && !address.path.empty()) {
        // A file that nobody listens on: left by a clear that was killed.
        answer = Earlier::Stale;
    } else if (errno == EAGAIN && !address.path.empty()) {
        // This user's own clear, with callers queued: it ends soon.
        answer = Earlier::Busy;
    }
    ::close(earlier);
    return answer;
}

}  // namespace

PendingClearName takePendingClearName(const std::string& place) {
    PendingClearName name;
    const std::optional<Address> address = addressOf(place);
    if (!address) return name;
    const auto deadline = Clock::now() + std::chrono::milliseconds(takeOverLimitMs);
    while (Clock::now() < deadline) {
        const int listener = localSocket();
        if (listener < 0) return name;
        if (::bind(listener, address->any(), address->size) == 0 && ::listen(listener, 4) == 0) {
            name.listener = listener;
            name.path = address->path;
            struct stat st {};
            if (!name.path.empty() && ::lstat(name.path.c_str(), &st) == 0) {
                name.device = st.st_dev;
                name.inode = st.st_ino;
            }
            return name;
        }
        const int error = errno;
        ::close(listener);
        if (error != EADDRINUSE) return name;
        switch (askEarlier(*address, deadline)) {
            case Earlier::Ended:
                break;
            case Earlier::Stale:
                ::unlink(address->path.c_str());
                break;
            case Earlier::Busy:
                ::poll(nullptr, 0, std::min(20, millisLeft(deadline)));
                break;
            case Earlier::NotOurs:
                return name;
        }
    }
    return name;
}

bool laterCopyCalls(const PendingClearName& name, std::vector<int>& callers) {
    const int caller = ::accept4(name.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (caller < 0) return false;
    if (peerUser(caller) != ::getuid()) {
        ::close(caller);
        return false;
    }
    callers.push_back(caller);
    return true;
}

void giveUpPendingClearName(PendingClearName& name) noexcept {
    struct stat st {};
    if (!name.path.empty() && ::lstat(name.path.c_str(), &st) == 0 && st.st_dev == name.device &&
        st.st_ino == name.inode) {
        ::unlink(name.path.c_str());
    }
    closePendingClearName(name);
}

void closePendingClearName(PendingClearName& name) noexcept {
    if (name.listener >= 0) ::close(name.listener);
    name.listener = -1;
    name.path.clear();
}

}  // namespace quenvale
