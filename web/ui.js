// The page: the fields, the result, the clipboard and the forgetting.
"use strict";

(() => {
  const byId = (id) => document.getElementById(id);
  const frame = byId("master-frame");
  const scene = byId("scene");
  const sceneNote = byId("scene-note");
  const result = byId("password");
  const show = byId("show");
  const copy = byId("copy");
  const clipboardBox = byId("clipboard");
  const clipboardNote = byId("clipboard-note");
  const status = byId("status");
  const classBoxes = Object.keys(quenvaleClassBits).map((id) => byId(id));

  // How long the page may be hidden before the master password and the
  // result go.
  const hiddenTime = 60000;

  const moduleBytes = Uint8Array.from(atob(byId("module").textContent.trim()), (c) => c.charCodeAt(0));
  let core = null;
  let master = "";
  let password = "";
  let shown = false;

  // The status is the page's live region: a screen reader reads out what
  // is put there (never the password). Each text differs from the one
  // before by a trailing space or its lack, so that the same words said
  // twice are read out twice.
  let trailing = false;
  const say = (text) => {
    status.replaceChildren();
    if (text !== null) {
      trailing = !trailing;
      status.append(quenvaleGlossed(text), trailing ? "\u00a0" : "");
    }
  };

  const setShown = (value) => {
    shown = value;
    show.setAttribute("aria-pressed", String(shown));
    show.replaceChildren(quenvaleGlossed(shown ? quenvaleTexts.hide : quenvaleTexts.show));
    quenvaleShowPassword(result, password, shown);
  };

  const setPassword = (text) => {
    password = text;
    copy.disabled = text === "";
    quenvaleShowPassword(result, password, shown);
  };

  const classMask = () =>
    classBoxes.reduce((mask, box) => (box.checked ? mask | quenvaleClassBits[box.id] : mask), 0);

  // Derives from what the fields hold now. `asked` is an Enter or a press
  // of the button: it derives from empty fields too, as the console does
  // from empty answers, tells a screen reader, and brings the result into
  // view (on a phone the keyboard may hide it); typing alone shows a result
  // once both fields hold text.
  const update = (asked) => {
    const code = quenvaleSceneCode(scene.value);
    sceneNote.hidden = !code.more;
    sceneNote.replaceChildren(code.more ? quenvaleGlossed(quenvaleTexts.firstWord(code.word)) : "");
    if (classMask() === 0) {
      setPassword("");
      say(quenvaleTexts.noClass);
      return;
    }
    if (!asked && (master === "" || scene.value === "")) {
      setPassword("");
      say(null);
      return;
    }
    if (core === null) {
      return;  // derived once the module is ready
    }
    const masterBytes = quenvaleUtf8(master);
    const sceneBytes = quenvaleUtf8(code.word);
    try {
      setPassword(quenvaleDerive(core, masterBytes, sceneBytes, classMask()));
      if (asked) {
        say(quenvaleTexts.derived);
        byId("result").scrollIntoView({ block: "nearest" });
      } else {
        say(null);
      }
    } catch (e) {
      // The module stopped: a fresh one takes the next derivation.
      core = null;
      setPassword("");
      say(quenvaleTexts.failed);
      start();
    } finally {
      masterBytes.fill(0);
      sceneBytes.fill(0);
    }
  };

  const start = () => {
    quenvaleInstantiate(moduleBytes).then((exports) => {
      core = exports;
      performance.mark("quenvale-ready");
      update(false);
    });
  };

  // The origin password's frame tells each change, Enter and its height.
  window.addEventListener("message", (event) => {
    if (event.source !== frame.contentWindow || typeof event.data !== "object") {
      return;
    }
    const { data } = event;
    if (typeof data.master === "string") {
      master = data.master;
      update(false);
    }
    if (data.next) {
      scene.focus();
    }
    if (typeof data.height === "number" && data.height > 0 && data.height < 2000) {
      frame.style.height = `${data.height}px`;
    }
  });
  const forgetMaster = () => {
    master = "";
    frame.contentWindow.postMessage({ forget: true }, "*");
  };

  for (const field of [scene, ...classBoxes]) {
    field.addEventListener("input", () => update(false));
  }
  // Older browsers tell a ticked box by "change" alone.
  for (const box of classBoxes) {
    box.addEventListener("change", () => update(false));
  }
  byId("form").addEventListener("submit", (event) => {
    event.preventDefault();
    update(true);
  });
  show.addEventListener("click", () => setShown(!shown));

  const clipboard = quenvaleClipboard((what) => {
    clipboardBox.hidden = what === "cleared" || what === "left";
    clipboardBox.classList.toggle("pending", what === "pending");
    if (what === "copied" || what === "pending") {
      clipboardNote.replaceChildren(quenvaleGlossed(
        what === "copied" ? quenvaleTexts.clipboardHolds : quenvaleTexts.clipboardMayHold));
    }
    if (what === "copied" || what === "cleared" || what === "pending") {
      say({ copied: quenvaleTexts.copied, cleared: quenvaleTexts.cleared,
            pending: quenvaleTexts.clipboardMayHold }[what]);
    }
  });
  copy.addEventListener("click", () => {
    if (password !== "") {
      clipboard.copy(password).catch(() => say(quenvaleTexts.cannotCopy));
    }
  });
  byId("clear-clipboard").addEventListener("click", () => clipboard.clear());
  byId("clear-all").addEventListener("click", () => {
    forgetMaster();
    scene.value = "";
    setShown(false);
    update(false);
    clipboard.clear();
    say(quenvaleTexts.allCleared);
  });

  // Timers of hidden pages are held back, so the time hidden is also
  // measured when the page is shown again.
  let hiddenSince = null;
  let hiddenTimer;
  const forget = () => {
    if (master === "" && password === "") {
      return;
    }
    forgetMaster();
    setPassword("");
    setShown(false);
    say(quenvaleTexts.forgotten);
  };
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") {
      hiddenSince = Date.now();
      hiddenTimer = setTimeout(forget, hiddenTime);
      return;
    }
    clearTimeout(hiddenTimer);
    if (hiddenSince !== null && Date.now() - hiddenSince >= hiddenTime) {
      forget();
    }
    hiddenSince = null;
  });

  setPassword("");
  setShown(false);
  start();
})();
