"""How the page looks to a person: on a phone at its zoom, at the person's
own text size, with the result in view, and its English marked English."""

import os
import re
import struct
import zlib

from selenium.webdriver.common.keys import Keys

from page_support import ARTEFACTS, TYPICAL, PageCase

# Each character of the shown password with its box, the result's box and
# whether anything is cut or makes the page scroll sideways.
MEASURE = """
const result = document.getElementById('password');
const chars = [];
for (const node of (function* walk(n) { for (const c of n.childNodes) {
       if (c.nodeType === 3) yield c; else yield* walk(c); } })(result)) {
  for (let i = 0; i < node.length; ++i) {
    const range = document.createRange();
    range.setStart(node, i);
    range.setEnd(node, i + 1);
    const r = range.getBoundingClientRect();
    if (node.data[i].trim() !== '') chars.push([node.data[i], r.left, r.right, r.top, r.bottom]);
  }
}
const box = result.getBoundingClientRect();
return { chars, box: [box.left, box.right], clipped: result.scrollWidth > result.clientWidth,
         width: innerWidth, sideways: document.documentElement.scrollWidth > innerWidth,
         small: [...document.querySelectorAll('input:not([type=checkbox]), button, label.class')]
                .filter((e) => e.getClientRects().length > 0 && e.getBoundingClientRect().height < 44).map((e) => e.id || e.textContent) };
"""

GLOSSES = r"\([A-Za-z][^()]*\)"


def ink(png):
    """The dark pixels of a PNG picture (8 bits a channel, RGB or RGBA, as
    the browsers write them), as a set of (x, y)."""
    width, height, depth, kind = struct.unpack(">IIBB", png[16:26])
    assert depth == 8 and kind in (2, 6), (depth, kind)
    data, at = b"", 8
    while at < len(png):
        length, name = struct.unpack(">I4s", png[at:at + 8])
        if name == b"IDAT":
            data += png[at + 8:at + 8 + length]
        at += 12 + length
    raw, step = zlib.decompress(data), 3 if kind == 2 else 4
    line, rows, previous = width * step, [], bytearray(width * step)
    for y in range(height):
        kind_of_filter, row = raw[y * (line + 1)], bytearray(raw[y * (line + 1) + 1:(y + 1) * (line + 1)])
        for i in range(line):
            left = row[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
            if kind_of_filter == 1:
                row[i] = (row[i] + left) & 255
            elif kind_of_filter == 2:
                row[i] = (row[i] + up) & 255
            elif kind_of_filter == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind_of_filter == 4:
                p = left + up - corner
                nearest = min((abs(p - left), 0, left), (abs(p - up), 1, up), (abs(p - corner), 2, corner))[2]
                row[i] = (row[i] + nearest) & 255
        rows.append(row)
        previous = row
    return {(x, y) for y, row in enumerate(rows) for x in range(width)
            if sum(row[x * step:x * step + 3]) < 3 * 128}


class LayoutTests(PageCase):
    def tearDown(self):
        self.b.viewport(None, None)
        self.b.font_size(16)

    def test_all_16_characters_show_on_a_phone_at_its_zoom(self):
        # A phone 360 CSS pixels wide at 100 %, 125 % and 150 %.
        for width in (360, 288, 240):
            with self.subTest(width=width):
                self.derive_typical()
                self.b.viewport(width, 640)
                m = self.b.execute_script(MEASURE)
                self.assertAlmostEqual(m["width"], width, delta=width * 0.03)  # Firefox's zoom steps
                width = m["width"]
                self.assertEqual("".join(c[0] for c in m["chars"]), TYPICAL[2])
                self.assertFalse(m["clipped"])
                self.assertFalse(m["sideways"])
                for c, left, right, _, _ in m["chars"]:
                    self.assertTrue(m["box"][0] <= left and right <= m["box"][1] <= width, (c, left, right, m))
                self.assertEqual(m["small"], [])
        self.type("scene", " second")
        self.display.screenshot(os.path.join(ARTEFACTS, f"quenvale-phone-{self.b.name}.png"))

    def test_look_alike_characters_told_apart(self):
        # The page's own view of a password holding 0, O, 1, l and I: each
        # pair of them differs in a good part of its dark pixels (in a plain
        # sans-serif font l and I differ in none or a third).
        self.derive_typical()
        cells = self.b.execute_script("""
            const result = document.getElementById('password');
            quenvaleShowPassword(result, '0O1lIabcdefghijk', true);
            return [...result.querySelector('.group').children].slice(0, 5);""")
        pictures = dict(zip("0O1lI", (ink(cell.screenshot_as_png) for cell in cells)))
        for a, b in (("0", "O"), ("1", "l"), ("1", "I"), ("l", "I")):
            both = pictures[a] | pictures[b]
            self.assertGreater(len(pictures[a] ^ pictures[b]) / len(both), 0.4, (a, b))

    def test_sizes_follow_the_persons_text_size(self):
        sizes = {}
        for pixels in (16, 24):
            self.b.font_size(pixels)
            self.derive_typical()
            sizes[pixels] = self.b.execute_script("""
                const px = (selector, property) =>
                  parseFloat(getComputedStyle(document.querySelector(selector))[property]);
                return [px('h1', 'fontSize'), px('#scene', 'fontSize'), px('#password', 'fontSize'),
                        px('#derive', 'minHeight'), px('#scene-note', 'fontSize')];""")
        for small, large in zip(sizes[16], sizes[24]):
            self.assertAlmostEqual(large / small, 1.5, delta=0.02, msg=sizes)

    def test_result_brought_into_view_when_derived(self):
        # A phone with its keyboard open: little of the page is in view.
        self.b.viewport(360, 300)
        self.open()
        self.type("master", TYPICAL[0])
        self.type("scene", TYPICAL[1] + Keys.ENTER)
        self.wait_for(lambda: self.b.execute_script("""
            const r = document.getElementById('password').getBoundingClientRect();
            return r.top >= 0 && r.bottom <= innerHeight;"""), "the result is out of view")

    def test_english_glosses_are_marked_english(self):
        self.derive_typical()
        self.type("scene", " more")
        self.field("copy").click()
        self.field("show").click()  # hidden again: its own words
        self.set_classes("")
        texts = self.b.execute_script("""
            const found = [];
            const walk = (doc) => {
              const w = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
              while (w.nextNode()) {
                const parent = w.currentNode.parentElement;
                if (!parent.closest('script, style')) {
                  found.push([w.currentNode.data, parent.closest('[lang]').lang]);
                }
              }
            };
            walk(document);
            return found;""")
        texts += self.in_master_frame(lambda: self.b.execute_script("""
            const found = [];
            const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
            while (w.nextNode()) {
              const parent = w.currentNode.parentElement;
              if (!parent.closest('script, style')) found.push([w.currentNode.data, parent.closest('[lang]').lang]);
            }
            return found;"""))
        glosses = [(t, lang) for t, lang in texts if re.search(GLOSSES, t)]
        self.assertGreater(len(glosses), 15)
        self.assertEqual([(t, lang) for t, lang in glosses if lang != "en"], [])
        # And every gloss stands alone in its element, the Chinese outside it.
        self.assertEqual([t for t, lang in glosses if not re.fullmatch(r"\s*" + GLOSSES + r"\s*", t)], [])
