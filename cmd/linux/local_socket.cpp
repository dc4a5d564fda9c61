#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstddef>

#include "beyond_posix.h"

namespace quenvale {

uid_t peerUser(int socket) noexcept {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
        return static_cast<uid_t>(-1);
    }
    return credentials.uid;
}

socklen_t addressWithoutFile(std::string_view name, sockaddr_un& address) noexcept {
    // A name that starts with a zero byte is abstract; its length is the
    // address's, not up to a terminating zero.
    address = {};
    address.sun_family = AF_UNIX;
    const std::size_t size = std::min(name.size(), sizeof address.sun_path - 1);
    std::copy_n(name.begin(), size, address.sun_path + 1);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
}

}  // namespace quenvale
