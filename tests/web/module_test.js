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

// Inputs of other lengths and contents, for the memory tests: whatever
// the module kept of one would differ from what it kept of another.
const memoryCases = [
  ["typical", "a master password that can be found in memory", "example.org", 15],
  ["one byte longer", "a master password that can be found in memory!", "example.org", 15],
  ["empty", "", "", 1],
  ["Chinese and a long scene code", "原始密码".repeat(40), "场景".repeat(300), 6],
  ["a master of 100 KB", "m".repeat(100 << 10), "s", 15],
];

// The QuenvaleDerive export on its own wipes the stack it used: what the
// stack below its caller holds afterwards is the same whatever the input,
// so no frame keeps a length, a pointer or a copy of the inputs.
test("the export leaves nothing of its inputs on the stack", async () => {
  const stackSize = 32 << 10;  // more than a derivation and its wipe use
  const stacks = [];
  for (const [name, masterText, sceneText, classes] of memoryCases) {
    const core = await quenvaleInstantiate(moduleBytes);
    const master = new TextEncoder().encode(masterText);
    const scene = new TextEncoder().encode(sceneText);
    const at = [master.length, scene.length, 16].map((size) => core.QuenvaleReserve(size));
    new Uint8Array(core.memory.buffer, at[0], master.length).set(master);
    new Uint8Array(core.memory.buffer, at[1], scene.length).set(scene);
    assert.equal(core.QuenvaleDerive(at[0], master.length, at[1], scene.length, classes, at[2]), 0);
    const top = core.stackSave();
    stacks.push([name, new Uint8Array(core.memory.buffer, top - stackSize, stackSize).slice()]);
  }
  const [firstName, first] = stacks[0];
  for (const [name, stack] of stacks.slice(1)) {
    const at = stack.findIndex((byte, i) => byte !== first[i]);
    assert.equal(at, -1, `${name} and ${firstName} leave different stacks, ${stackSize - at} bytes below the top`);
  }
});

// Through the page's binding, the whole of the module's memory is after a
// derivation what it was when the module started: nothing derived from the
// inputs stays, not their bytes, the result, a pointer to them or their
// lengths in the allocator's records.
test("after a derivation the module's memory is as it was at the start", async () => {
  for (const [name, masterText, sceneText, classes] of memoryCases) {
    const core = await quenvaleInstantiate(moduleBytes);
    const start = new Uint8Array(core.memory.buffer).slice();
    const master = new TextEncoder().encode(masterText);
    const scene = new TextEncoder().encode(sceneText);
    const result = quenvaleDerive(core, master, scene, classes);
    assert.equal(result.length, 16, name);
    const memory = new Uint8Array(core.memory.buffer);
    if (!Buffer.from(memory).equals(Buffer.from(start))) {
      assert.fail(`${name}: byte ${memory.findIndex((byte, i) => byte !== start[i])} of the module's memory changed`);
    }
    // And a second derivation of the same module gives the same password.
    assert.equal(quenvaleDerive(core, master, scene, classes), result, name);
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
  // The page's script and the origin password's frame's, by their hashes.
  assert.match(policy, /^default-src 'none'; script-src 'sha256-[^']+' 'sha256-[^']+' 'wasm-unsafe-eval'; style-src 'sha256-[^']+';/);
  assert.doesNotMatch(page, /\b(src|href|action)=/i);
  assert.doesNotMatch(page, /https?:/i);
});
