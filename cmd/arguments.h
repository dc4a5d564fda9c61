#pragma once

#include "quenvale/secret.h"

namespace quenvale {

// When the program was given exactly two arguments, puts their bytes (UTF-8
// on Windows, converted from the wide command line) into `first` and
// `second`, overwrites every copy of them that the process holds and
// returns true; otherwise changes nothing and returns false.
bool takeTwoArguments(int argc, char** argv, Secret& first, Secret& second);

}  // namespace quenvale
