#pragma once

namespace quenvale {

// Sets the console's input and output code pages to UTF-8 for the run, so
// that anything the console converts (another program sharing it, the
// narrow calls of the C runtime) sees UTF-8, and puts the old ones back at
// exit. Does nothing without a console.
void useUtf8CodePages() noexcept;

// Puts the saved code pages back; also called from the console control
// handler, before the process ends.
void restoreCodePages() noexcept;

}  // namespace quenvale
