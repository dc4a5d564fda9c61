// Writes the page: one HTML file with its style, its script and the
// WebAssembly module inline, and a Content-Security-Policy that lets only
// that style and that script run (by their SHA-256), WebAssembly among them.
//
// node make_page.js TEMPLATE STYLE MODULE VERSION OUTPUT SCRIPT...
"use strict";

const crypto = require("crypto");
const fs = require("fs");

const [template, style, wasm, version, output, ...scripts] = process.argv.slice(2);
if (scripts.length === 0) {
  console.error("usage: node make_page.js TEMPLATE STYLE MODULE VERSION OUTPUT SCRIPT...");
  process.exit(2);
}

const read = (path) => fs.readFileSync(path, "utf8");
const styleText = read(style);
const scriptText = scripts.map(read).join("\n");
// Inline text must not end its element early.
for (const [name, text] of [["style", styleText], ["script", scriptText]]) {
  if (/<\/(style|script)/i.test(text)) {
    console.error(`make_page: the ${name} holds a closing tag`);
    process.exit(1);
  }
}
const hash = (text) => `'sha256-${crypto.createHash("sha256").update(text, "utf8").digest("base64")}'`;
const policy = [
  "default-src 'none'",
  `script-src ${hash(scriptText)} 'wasm-unsafe-eval'`,
  `style-src ${hash(styleText)}`,
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

const values = {
  CSP: policy,
  STYLE: styleText,
  SCRIPT: scriptText,
  MODULE: fs.readFileSync(wasm).toString("base64"),
  VERSION: version,
};
const page = read(template).replace(/@([A-Z]+)@/g, (whole, name) => {
  if (!(name in values)) {
    console.error(`make_page: unknown placeholder ${whole}`);
    process.exit(1);
  }
  return values[name];
});
fs.writeFileSync(output, page);
