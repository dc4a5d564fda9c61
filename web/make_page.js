// Writes the page: one HTML file with its style, its scripts, the origin
// password's frame and the WebAssembly module inline, and a
// Content-Security-Policy that lets only that style and those scripts run
// (by their SHA-256), WebAssembly among them. The frame's document shares
// the page's style and policy.
//
// node make_page.js TEMPLATE FRAME_TEMPLATE FRAME_SCRIPT STYLE MODULE VERSION OUTPUT SCRIPT...
"use strict";

const crypto = require("crypto");
const fs = require("fs");

const [template, frameTemplate, frameScript, style, wasm, version, output, ...scripts] =
  process.argv.slice(2);
if (scripts.length === 0) {
  console.error("usage: node make_page.js TEMPLATE FRAME_TEMPLATE FRAME_SCRIPT STYLE MODULE VERSION OUTPUT SCRIPT...");
  process.exit(2);
}

const read = (path) => fs.readFileSync(path, "utf8");
const styleText = read(style);
const scriptText = scripts.map(read).join("\n");
const frameScriptText = read(frameScript);
// Inline text must not end its element early.
for (const [name, text] of [["style", styleText], ["script", scriptText], ["frame's script", frameScriptText]]) {
  if (/<\/(style|script)/i.test(text)) {
    console.error(`make_page: the ${name} holds a closing tag`);
    process.exit(1);
  }
}
const hash = (text) => `'sha256-${crypto.createHash("sha256").update(text, "utf8").digest("base64")}'`;
const policy = [
  "default-src 'none'",
  `script-src ${hash(scriptText)} ${hash(frameScriptText)} 'wasm-unsafe-eval'`,
  `style-src ${hash(styleText)}`,
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

const fill = (text, values) => text.replace(/@([A-Z]+)@/g, (whole, name) => {
  if (!(name in values)) {
    console.error(`make_page: unknown placeholder ${whole}`);
    process.exit(1);
  }
  return values[name];
});
const frame = fill(read(frameTemplate), { STYLE: styleText, SCRIPT: frameScriptText });
const attribute = (text) => text.replace(/&/g, "&amp;").replace(/"/g, "&quot;");

const page = fill(read(template), {
  CSP: policy,
  STYLE: styleText,
  SCRIPT: scriptText,
  MASTER: attribute(frame),
  MODULE: fs.readFileSync(wasm).toString("base64"),
  VERSION: version,
});
fs.writeFileSync(output, page);
