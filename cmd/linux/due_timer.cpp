#include <sys/timerfd.h>
#include <unistd.h>

#include <ctime>

#include "beyond_posix.h"

namespace quenvale {

int startDueTimer(unsigned seconds) noexcept {
    // CLOCK_BOOTTIME goes on while the machine is suspended; poll's own
    // timeout does not.
    const int timer = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC);
    if (timer < 0) return -1;
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(seconds);
    if (::timerfd_settime(timer, 0, &due, nullptr) != 0) {
        ::close(timer);
        return -1;
    }
    return timer;
}

}  // namespace quenvale
