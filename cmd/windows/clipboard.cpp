#include "clipboard.h"

namespace quenvale {

CopyResult copyToClipboard(Secret&, unsigned, ByteSink&) { return {CopyOutcome::NoClipboard, {}}; }

bool servePendingClear() { return false; }

}  // namespace quenvale
