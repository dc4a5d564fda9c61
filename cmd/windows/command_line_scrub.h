#pragma once

namespace quenvale {

// Overwrites a command line after the program's name (as the system splits
// it: up to the closing quote, or the first space or tab), in place; the
// name is left for the process list.
void scrubCommandLine(wchar_t* line) noexcept;
void scrubCommandLine(char* line) noexcept;

}  // namespace quenvale
