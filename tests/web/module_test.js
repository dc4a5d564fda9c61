// The page's WebAssembly module under node: taken out of the built page, so
// that the bytes tested are the bytes shipped, and driven through the
// page's own binding.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const test = require("node:test");

const web = process.env.QUENVALE_WEB_SOURCE;
const { quenvaleClassBits, quenvaleInstantiate, quenvaleDerive } = require(path.join(web, "binding.js"));

const page = fs.readFileSync(process.env.QUENVALE_PAGE, "utf8");
const moduleBase64 = /<script id="module" type="application\/octet-stream">([^<]*)<\/script>/.exec(page)[1];
const moduleBytes = Buffer.from(moduleBase64, "base64");

const maskOf = (letters) =>
  [..."dlup"].reduce((mask, letter, k) => (letters.includes(letter) ? mask | (1 << k) : mask), 0);
const fromHex = (hex) => (hex === "-" ? new Uint8Array(0) : new Uint8Array(Buffer.from(hex, "hex")));

const frozenRows = () =>
  fs.readFileSync(path.join(process.env.QUENVALE_TEST_DATA_DIR, "password_vectors.tsv"), "utf8")
    .split("\n")
    .filter((line) => line !== "" && !line.startsWith("#"))
    .map((line) => line.split("\t"));

test("the whole frozen table", async () => {
  const core = await quenvaleInstantiate(moduleBytes);
  const rows = frozenRows();
  assert.ok(rows.length > 300, `only ${rows.length} rows read`);
  for (const [master, scene, classes, expected, note] of rows) {
    assert.equal(quenvaleDerive(core, fromHex(master), fromHex(scene), maskOf(classes)), expected, note);
  }
});

test("the page's class bits are the core's order: d, l, u, p", () => {
  assert.deepEqual(Object.values(quenvaleClassBits), [1, 2, 4, 8]);
});

test("no class, or a bit that names none, is refused without a throw", async () => {
  const core = await quenvaleInstantiate(moduleBytes);
  const master = new TextEncoder().encode("my master password");
  const scene = new TextEncoder().encode("github.com");
  for (const mask of [0, 16, 1 | 16, 0x80000000]) {
    assert.equal(quenvaleDerive(core, master, scene, mask), null, `mask ${mask}`);
  }
  // The module is still usable after refusals.
  assert.equal(quenvaleDerive(core, master, scene, 15), "BTf8R%Bcs!mWd~q!");
});

// Every buffer the module saw is wiped: neither the master password nor the
// result is left anywhere in its memory, stack included.
test("nothing of the master password or the result stays in the module's memory", async () => {
  const core = await quenvaleInstantiate(moduleBytes);
  const master = new TextEncoder().encode("a master password that can be found in memory");
  const scene = new TextEncoder().encode("example.org");
  const result = quenvaleDerive(core, master, scene, 15);
  assert.equal(result.length, 16);
  const memory = Buffer.from(core.memory.buffer);
  for (const [name, needle] of [["master", Buffer.from(master)], ["result", Buffer.from(result, "latin1")],
                                ["master's prefix", Buffer.from(master.subarray(0, 8))]]) {
    assert.equal(memory.indexOf(needle), -1, `${name} found in the module's memory`);
  }
});

test("long inputs, and input larger than the module's memory, which is refused with a throw of the binding", async () => {
  const core = await quenvaleInstantiate(moduleBytes);
  const long = new Uint8Array(1 << 20).fill(0x61);
  assert.match(quenvaleDerive(core, long, long, 15), /^[\x21-\x7e]{16}$/);
  const huge = new Uint8Array(64 << 20);
  assert.throws(() => quenvaleDerive(core, huge, huge, 15), /does not fit/);
  // What was reserved before the failure was given back.
  assert.match(quenvaleDerive(core, long, long, 15), /^[\x21-\x7e]{16}$/);
});

test("the page is one file under 100 KB that asks for nothing outside itself", () => {
  assert.ok(Buffer.byteLength(page) < 100 * 1024, `${Buffer.byteLength(page)} bytes`);
  const policy = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(page)[1];
  assert.match(policy, /^default-src 'none'; script-src 'sha256-[^']+' 'wasm-unsafe-eval'; style-src 'sha256-[^']+';/);
  assert.doesNotMatch(page, /\b(src|href|action)=/i);
  assert.doesNotMatch(page, /https?:/i);
});
