// The origin password's field, in a frame of its own: sandboxed, with no
// origin, so that no browser offers to save what is typed here in its
// password manager, whatever the page's origin. The field stays a password
// field, which screen readers and phone keyboards treat as one. The text
// goes to the page on every change; the page sends back what to do.
"use strict";

(() => {
  const master = document.getElementById("master");
  const show = document.getElementById("show-master");
  const note = document.getElementById("master-note");
  // The page is this frame's parent; the frame has no origin to name.
  const tell = (message) => parent.postMessage(message, "*");

  // The console's masked prompt takes at most 512 bytes of UTF-8; a lone
  // surrogate is written as U+FFFD, three bytes, as TextEncoder writes it.
  const utf8Length = (text) => {
    let length = 0;
    for (const c of text) {
      const p = c.codePointAt(0);
      length += p < 0x80 ? 1 : p < 0x800 ? 2 : p < 0x10000 ? 3 : 4;
    }
    return length;
  };

  const setShown = (shown) => {
    master.type = shown ? "text" : "password";
    show.setAttribute("aria-pressed", String(shown));
    show.firstChild.textContent = shown ? "隐藏" : "显示";
    show.lastChild.textContent = shown ? "(hide)" : "(show)";
  };

  const changed = () => {
    note.hidden = utf8Length(master.value) <= 512;
    tell({ master: master.value });
  };

  master.addEventListener("input", changed);
  // Enter moves on to the scene code, as a form's next field.
  master.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && !event.isComposing) {
      event.preventDefault();
      tell({ next: true });
    }
  });
  show.addEventListener("click", () => setShown(master.type === "password"));
  window.addEventListener("message", (event) => {
    if (event.source !== parent) {
      return;
    }
    if (event.data.forget) {
      master.value = "";
      setShown(false);
      changed();
    }
  });
  new ResizeObserver(() => tell({ height: document.documentElement.scrollHeight }))
    .observe(document.body);
})();
