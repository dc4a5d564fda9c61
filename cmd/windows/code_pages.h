#pragma once

namespace quenvale {

// Sets the console's input and output code pages to UTF-8 for the run, so
// that anything the console converts (another program sharing it, the
// narrow calls of the C runtime) sees UTF-8, and puts the old ones back at
// exit. Does nothing without a console.
void useUtf8CodePages() noexcept;

// The code page that text piped in is taken to be in when it is not UTF-8:
// the console's input code page as it was before useUtf8CodePages(), or,
// with no console, the system's ANSI code page (not the process's, which
// the manifest makes UTF-8).
unsigned pipedCodePage() noexcept;

// Puts the saved code pages back; also called from the console control
// handler, before the process ends.
void restoreCodePages() noexcept;

}  // namespace quenvale
