"""How the page looks to a person: on a phone at its zoom, at the person's
own text size, with the result in view, and its English marked English."""

import os
import re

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

    def test_sizes_follow_the_persons_text_size(self):
        sizes = {}
        for pixels in (16, 24):
            self.b.font_size(pixels)
            self.derive_typical()
            sizes[pixels] = self.b.execute_script("""
                const px = (id, property) => parseFloat(getComputedStyle(document.getElementById(id))[property]);
                return [px('heading', 'fontSize'), px('scene', 'fontSize'), px('password', 'fontSize'),
                        px('derive', 'minHeight'), px('scene-note', 'fontSize')];""")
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
