// The page: the fields, the result, the clipboard and the forgetting.
"use strict";

(() => {
  const byId = (id) => document.getElementById(id);
  const master = byId("master");
  const scene = byId("scene");
  const sceneNote = byId("scene-note");
  const result = byId("password");
  const show = byId("show");
  const copy = byId("copy");
  const status = byId("status");
  const classBoxes = Object.keys(quenvaleClassBits).map((id) => byId(id));

  // How long a copied password stays on the clipboard, and how long the
  // page may be hidden before the master password and the result go.
  const clipboardTime = 45000;
  const hiddenTime = 60000;

  const moduleBytes = Uint8Array.from(atob(byId("module").textContent.trim()), (c) => c.charCodeAt(0));
  let core = null;
  let password = "";

  const say = (text) => {
    status.textContent = text;
  };

  const setShown = (shown) => {
    result.type = shown ? "text" : "password";
    show.setAttribute("aria-pressed", String(shown));
    show.textContent = shown ? "隐藏(hide)" : "显示(show)";
  };

  const setPassword = (text) => {
    password = text;
    result.value = text;
    copy.disabled = text === "";
  };

  const classMask = () =>
    classBoxes.reduce((mask, box) => (box.checked ? mask | quenvaleClassBits[box.id] : mask), 0);

  // Derives from what the fields hold now. `asked` is an Enter or a press
  // of the button: it derives from empty fields too, as the console does
  // from empty answers; typing alone shows a result once both hold text.
  const update = (asked) => {
    const code = quenvaleSceneCode(scene.value);
    sceneNote.hidden = !code.more;
    sceneNote.textContent = code.more
      ? `只使用第一个词“${code.word}”(only the first word is used)`
      : "";
    if (classMask() === 0) {
      setPassword("");
      say("未选择任何字符类型(no character class selected)");
      return;
    }
    if (!asked && (master.value === "" || scene.value === "")) {
      setPassword("");
      say("");
      return;
    }
    if (core === null) {
      return;  // derived once the module is ready
    }
    const masterBytes = quenvaleUtf8(master.value);
    const sceneBytes = quenvaleUtf8(code.word);
    try {
      setPassword(quenvaleDerive(core, masterBytes, sceneBytes, classMask()));
      say("");
    } catch (e) {
      // The module stopped: a fresh one takes the next derivation.
      core = null;
      setPassword("");
      say("生成失败(the password could not be derived)");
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

  for (const field of [master, scene, ...classBoxes]) {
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
  show.addEventListener("click", () => setShown(result.type === "password"));

  // The clipboard is cleared only while it still holds the password that
  // was copied, when the page may read it; when it may not, it is cleared
  // all the same, since a password must not stay there. A page without
  // focus may not write, so the clearing then waits for the focus.
  let copied = null;
  let clipboardTimer;
  const clearClipboard = async () => {
    clipboardTimer = undefined;
    if (copied === null) {
      return;
    }
    let holds = true;
    try {
      const permission = await navigator.permissions.query({ name: "clipboard-read" });
      if (permission.state === "granted") {
        holds = (await navigator.clipboard.readText()) === copied;
      }
    } catch (e) {
      // Unknown: taken as still holding it.
    }
    try {
      if (holds) {
        await navigator.clipboard.writeText("");
        say("剪贴板已清除(clipboard cleared)");
      }
      copied = null;
    } catch (e) {
      window.addEventListener("focus", clearClipboard, { once: true });
    }
  };
  copy.addEventListener("click", async () => {
    if (password === "") {
      return;
    }
    try {
      await navigator.clipboard.writeText(password);
    } catch (e) {
      say("无法复制(cannot copy)");
      return;
    }
    copied = password;
    clearTimeout(clipboardTimer);
    clipboardTimer = setTimeout(clearClipboard, clipboardTime);
    say("已复制，45 秒后清除剪贴板(copied; the clipboard is cleared in 45 s)");
  });

  // Timers of hidden pages are held back, so the time hidden is also
  // measured when the page is shown again.
  let hiddenSince = null;
  let hiddenTimer;
  const forget = () => {
    if (master.value === "" && password === "") {
      return;
    }
    master.value = "";
    setPassword("");
    setShown(false);
    say("页面隐藏一分钟，原始密码和结果已清除(hidden for a minute: the origin password and the result are cleared)");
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
  start();
})();
