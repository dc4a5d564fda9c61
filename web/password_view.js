// The derived password on the page: two groups of eight characters, each
// character marked with its class (the style underlines digits), or, while
// masked, sixteen dots; the masked password is not in the document at all.
"use strict";

const quenvalePunctuation = new Set("~!@#$%^&*():;,.?");

function quenvaleShowPassword(element, password, shown) {
  element.replaceChildren();
  if (password === "") {
    return;
  }
  const groups = [password.slice(0, 8), password.slice(8)];
  for (const text of groups) {
    const group = document.createElement("span");
    group.className = "group";
    if (shown) {
      for (const c of text) {
        const cell = document.createElement("span");
        cell.className = /[0-9]/.test(c) ? "digit" : quenvalePunctuation.has(c) ? "punct" : "letter";
        cell.textContent = c;
        group.append(cell);
      }
    } else {
      group.textContent = "\u2022".repeat(text.length);
      group.setAttribute("aria-hidden", "true");
    }
    element.append(group);
  }
  if (!shown) {
    const hidden = document.createElement("span");
    hidden.className = "hidden-text";
    hidden.append(quenvaleGlossed(quenvaleTexts.hidden));
    element.append(hidden);
  }
}
