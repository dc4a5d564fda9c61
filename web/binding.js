// The page's one way into the core: the WebAssembly module's exports (see
// entry.h), with the module's memory put back after every derivation as it
// was when the module started. Shared by the page and by the tests under node.
"use strict";

// Bit k of a class mask chooses class k, in the core's order.
const quenvaleClassBits = { digits: 1, lower: 2, upper: 4, punctuation: 8 };

// What a module held when it started, by its exports: the memory it had
// used by then (its data and its stack) and its stack pointer.
const quenvaleStarts = new WeakMap();

// The module's exports, from its bytes. The module imports one function,
// the C library's exit, reached only when the module aborts (its memory is
// full); it throws, and the module is not used again.
async function quenvaleInstantiate(bytes) {
  const imports = {
    wasi_snapshot_preview1: {
      proc_exit() {
        throw new Error("the derivation module stopped");
      },
    },
  };
  const { instance } = await WebAssembly.instantiate(bytes, imports);
  const exports = instance.exports;
  exports._initialize();
  quenvaleStarts.set(exports, {
    memory: new Uint8Array(exports.memory.buffer, 0, exports.QuenvaleBreak()).slice(),
    stack: exports.stackSave(),
  });
  return exports;
}

// Puts the module back as it started: its wipes clear the buffers and the
// stack, but the allocator's records would still tell the inputs' lengths
// and where they lay. `used` is the highest break the derivation reached.
function quenvaleRestart(exports, used) {
  const start = quenvaleStarts.get(exports);
  const memory = new Uint8Array(exports.memory.buffer);
  memory.set(start.memory);
  memory.fill(0, start.memory.length, used);
  exports.stackRestore(start.stack);
}

// The 16-character password of two byte arrays (Uint8Array) and a class
// mask, or null when the mask chooses no class. The caller owns and wipes
// the two arrays; the copies made here are wiped, and the module's memory
// put back, before this returns. Throws when the module cannot take the
// input (its memory is full).
function quenvaleDerive(exports, master, scene, classes) {
  if (!quenvaleStarts.has(exports)) {
    throw new Error("the derivation module was not started by quenvaleInstantiate");
  }
  const reserved = [];
  let used = 0;
  const reserve = (size) => {
    const at = exports.QuenvaleReserve(size);
    if (at === 0) {
      throw new Error("the input does not fit into the derivation module");
    }
    reserved.push([at, size]);
    return at;
  };
  try {
    const masterAt = reserve(master.length);
    const sceneAt = reserve(scene.length);
    const resultAt = reserve(16);
    // Views are taken after the last reservation: memory is never grown,
    // but a view of a stale buffer would silently write nowhere.
    new Uint8Array(exports.memory.buffer, masterAt, master.length).set(master);
    new Uint8Array(exports.memory.buffer, sceneAt, scene.length).set(scene);
    used = exports.QuenvaleBreak();
    const code = exports.QuenvaleDerive(masterAt, master.length, sceneAt, scene.length,
                                        classes, resultAt);
    if (code !== 0) {
      return null;
    }
    return String.fromCharCode(...new Uint8Array(exports.memory.buffer, resultAt, 16));
  } finally {
    // The break before the buffers are freed: freeing may lower it.
    used = Math.max(used, exports.QuenvaleBreak());
    for (const [at, size] of reserved) {
      exports.QuenvaleRelease(at, size);
    }
    quenvaleRestart(exports, used);
  }
}

if (typeof module !== "undefined") {
  module.exports = { quenvaleClassBits, quenvaleInstantiate, quenvaleDerive };
}
