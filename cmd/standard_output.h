#pragma once

#include <memory>

#include "output.h"

namespace quenvale {

// The process's standard output, each write passed through at once. A
// failed write is dropped, and a closed output does not end the run.
std::unique_ptr<ByteSink> standardOutput();

// Whether standard output is a terminal (a console on Windows), where a
// person reads it, rather than a pipe or a file that a script reads.
bool standardOutputIsTerminal() noexcept;

}  // namespace quenvale
