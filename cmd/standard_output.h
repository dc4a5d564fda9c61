#pragma once

#include <memory>

#include "output.h"

namespace quenvale {

// The process's standard output, each write passed through at once. A
// failed write is dropped, and a closed output does not end the run.
std::unique_ptr<ByteSink> standardOutput();

}  // namespace quenvale
