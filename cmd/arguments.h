#pragma once

#include <vector>

#include "quenvale/secret.h"

namespace quenvale {

// Copies every argument after the program's name into a Secret of its own,
// in order (UTF-8 on Windows, converted from the wide command line), and
// overwrites every copy of them that the process can reach, whatever their
// number: a master password given alone, or with one word too many, is as
// readable in the process list as a right pair. Then clears the vector
// registers that the copies went through. Call it first of all.
std::vector<Secret> takeArguments(int argc, char** argv);

}  // namespace quenvale
