#include "clipboard.h"

#include <unistd.h>

#include "clipboard_escape.h"
#include "clipboard_tools.h"
#include "pending_clear.h"
#include "pending_clear_name.h"
#include "tool_run.h"

namespace quenvale {

CopyResult copyToClipboard(Secret& password, unsigned clearSeconds, ByteSink& out) {
    const std::optional<ClipboardTools> tools = findClipboard();
    std::string failure;
    if (tools) {
        // The earlier copy's clear of this clipboard clears now and ends
        // before this copy: left to its time, it could find this copy's text
        // (the same password) there and clear it early.
        PendingClearName name = takePendingClearName(tools->place);
        const ToolRun copied = runTool(tools->name, tools->copy, tools->environment, password.bytes(), nullptr, 0);
        if (copied.ok && clearSeconds != 0) {
            detachPendingClear(*tools, password, clearSeconds, name);
        } else {
            giveUpPendingClearName(name);
        }
        if (copied.ok) {
            return {CopyOutcome::Copied, {}};
        }
        failure = copied.reason;
    }
    // Only the terminal that shows the output reads the escape: not one that
    // only types the answers, while the output goes to a file.
    if (::isatty(STDOUT_FILENO) == 1) {
        sendClipboardEscape(password, out);
        return {CopyOutcome::ByTerminal, failure};
    }
    if (tools) {
        return {CopyOutcome::Failed, failure};
    }
    return {CopyOutcome::NoClipboard, {}};
}

bool servePendingClear() { return false; }

}  // namespace quenvale
