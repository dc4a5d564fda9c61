#pragma once

#include <memory>

#include "byte_source.h"

namespace quenvale {

// The process's standard input, read one byte per call; a terminal (a
// console on Windows) says so through terminal().
std::unique_ptr<ByteSource> standardInput();

}  // namespace quenvale
