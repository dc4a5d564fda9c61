// The console's reading rules, for text typed into the page.
"use strict";

// Unicode's white-space characters, as the console's word reader skips
// them; a line feed ends the console's line instead.
const quenvaleWhiteSpace = "\\t\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000";
const quenvaleFirstWord = new RegExp(
  `^[${quenvaleWhiteSpace}]*([^${quenvaleWhiteSpace}\\n]*)([^]*)$`, "u");

// The scene code that the console's dialogue would take from this text: the
// first word, after any leading white space. `more` tells that the text
// holds more than that word, which the dialogue would leave unused.
function quenvaleSceneCode(text) {
  const [, word, rest] = quenvaleFirstWord.exec(text);
  return { word, more: new RegExp(`[^${quenvaleWhiteSpace}\\n]`, "u").test(rest) };
}

// The UTF-8 bytes of typed text, exactly as typed: no normalisation, so
// text typed as decomposed characters gives other bytes, as at the console.
function quenvaleUtf8(text) {
  return new TextEncoder().encode(text);
}

if (typeof module !== "undefined") {
  module.exports = { quenvaleSceneCode, quenvaleUtf8 };
}
