// The page's words: Chinese with the English gloss, the gloss marked as
// English for screen readers and for the browser's choice of font.
"use strict";

const quenvaleTexts = {
  noClass: ["未选择任何字符类型", "no character class selected"],
  failed: ["生成失败", "the password could not be derived"],
  derived: ["已生成密码", "password derived"],
  copied: ["已复制", "copied"],
  cannotCopy: ["无法复制", "cannot copy"],
  cleared: ["剪贴板已清除", "clipboard cleared"],
  allCleared: ["已全部清除", "all cleared"],
  forgotten: ["页面隐藏一分钟，原始密码和结果已清除",
              "hidden for a minute: the origin password and the result are cleared"],
  clipboardHolds: ["剪贴板中有密码：45 秒后，浏览器一允许就清除",
                   "the clipboard holds the password: after 45 s it is cleared as soon as the browser allows"],
  clipboardMayHold: ["剪贴板可能仍有密码：点按本页或按任意键即可清除",
                     "the clipboard may still hold the password: click this page or press a key to clear it"],
  hidden: ["已隐藏", "hidden"],
  show: ["显示", "show"],
  hide: ["隐藏", "hide"],
  firstWord: (word) => [`只使用第一个词“${word}”`, "only the first word is used"],
};

// A text of quenvaleTexts as nodes: the Chinese, then the gloss in
// parentheses inside an element marked lang="en".
function quenvaleGlossed([chinese, english]) {
  const gloss = document.createElement("span");
  gloss.lang = "en";
  gloss.textContent = `(${english})`;
  const nodes = document.createDocumentFragment();
  nodes.append(chinese, gloss);
  return nodes;
}
