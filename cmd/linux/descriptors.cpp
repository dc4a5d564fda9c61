/*
 * Closes every descriptor numbered `first` or higher, in one call.
 */
#include <unistd.h>

#include "beyond_posix.h"

namespace quenvale {

void closeDescriptorsFrom(int first) noexcept { ::close_range(static_cast<unsigned>(first), ~0U, 0); }

}  // namespace quenvale
