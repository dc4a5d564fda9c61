#pragma once

// The tracer's parts that its two files share (exit_image.cpp,
// fork_images.cpp).

#include <sys/types.h>

#include <vector>

#include "exit_image.h"

namespace quenvale::testing {

// Every writable mapping of the stopped tracee `pid` and its registers,
// into `regions`; what could not be read goes to image.unreadable (or
// image.refused).
void takeImage(pid_t pid, ExitImage& image, std::vector<ImageRegion>& regions);

// Follows the traced program (`pid`, stopped at its first stop, its options
// set with PTRACE_O_TRACEFORK) and the processes that it forks, each to its
// end: their images into image.forked, the program's exit image into
// image.regions. Returns the program's wait status.
int followForks(pid_t pid, ExitImage& image);

}  // namespace quenvale::testing
