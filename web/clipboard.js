// The password on the clipboard, and its clearing 45 s after the copy.
// Browsers limit when a page may write there: Firefox and Safari only in
// answer to a click or a key, Chromium only while the page has the focus
// (not from a tab in the background). So once the 45 s have passed, the
// clearing is tried at once and again at the first moment the browser may
// allow it: the next click or key in the page, or its focus coming back;
// until then the person is told that the clipboard may still hold the
// password, and asked before leaving the page.
"use strict";

// `report` hears what happened: "copied", "pending" (the 45 s have passed
// and the browser refused the clearing), "cleared", or "left" (the
// clipboard held something else by then, and was left alone).
function quenvaleClipboard(report, clearTime = 45000) {
  let copied = null;
  let due = false;
  let timer;

  // Cleared only while it still holds the password, where the page may
  // read it back; where it may not, cleared all the same.
  const stillHolds = async (text) => {
    try {
      const permission = await navigator.permissions.query({ name: "clipboard-read" });
      if (permission.state === "granted") {
        return (await navigator.clipboard.readText()) === text;
      }
    } catch (e) {
      // Unknown: taken as still holding it.
    }
    return true;
  };

  const clear = async () => {
    const text = copied;
    if (text === null) {
      return;
    }
    const holds = await stillHolds(text);
    try {
      if (holds) {
        await navigator.clipboard.writeText("");
      }
    } catch (e) {
      if (copied === text) {
        report("pending");
      }
      return;
    }
    if (copied === text) {
      copied = null;
      due = false;
      clearTimeout(timer);
      report(holds ? "cleared" : "left");
    }
  };

  const whenAllowed = () => {
    if (due) {
      clear();
    }
  };
  window.addEventListener("focus", whenAllowed);
  document.addEventListener("pointerdown", whenAllowed, true);
  document.addEventListener("keydown", whenAllowed, true);
  // A browser that allows it asks the person before the page goes; if
  // they leave all the same, a last clearing is tried.
  window.addEventListener("beforeunload", (event) => {
    if (copied !== null) {
      event.preventDefault();
      event.returnValue = "";
    }
  });
  window.addEventListener("pagehide", () => {
    if (copied !== null) {
      navigator.clipboard.writeText("").catch(() => {});
    }
  });

  return {
    // Puts `text` on the clipboard; throws when the browser refuses.
    async copy(text) {
      await navigator.clipboard.writeText(text);
      copied = text;
      due = false;
      clearTimeout(timer);
      timer = setTimeout(() => {
        due = true;
        clear();
      }, clearTime);
      report("copied");
    },
    // Clears it now, in answer to a click.
    clear,
  };
}
