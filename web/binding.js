// The page's one way into the core: the WebAssembly module's exports (see
// entry.h), with every buffer in the module's memory wiped on the way out.
// Shared by the page and by the tests under node.
"use strict";

// Bit k of a class mask chooses class k, in the core's order.
const quenvaleClassBits = { digits: 1, lower: 2, upper: 4, punctuation: 8 };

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
  instance.exports._initialize();
  return instance.exports;
}

// The 16-character password of two byte arrays (Uint8Array) and a class
// mask, or null when the mask chooses no class. The caller owns and wipes
// the two arrays; the copies made here are wiped before this returns.
// Throws when the module cannot take the input (its memory is full).
function quenvaleDerive(exports, master, scene, classes) {
  const reserved = [];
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
    const code = exports.QuenvaleDerive(masterAt, master.length, sceneAt, scene.length,
                                        classes, resultAt);
    if (code !== 0) {
      return null;
    }
    return String.fromCharCode(...new Uint8Array(exports.memory.buffer, resultAt, 16));
  } finally {
    for (const [at, size] of reserved) {
      exports.QuenvaleRelease(at, size);
    }
  }
}

if (typeof module !== "undefined") {
  module.exports = { quenvaleClassBits, quenvaleInstantiate, quenvaleDerive };
}
