"""The fields and the derivation: what is typed gives what the console
derives, by keyboard alone too."""

import os

from selenium.webdriver.common.keys import Keys

from page_support import CLASS_IDS, DATA, TYPICAL, PageCase

WHITE_SPACE = set("\t\v\f\r \x85\xa0\u1680\u2028\u2029\u202f\u205f\u3000") | {
    chr(c) for c in range(0x2000, 0x200B)}


def typeable(hex_field):
    """The text of a table field that a person can type into a field, or
    None: valid UTF-8 without control characters, in the plane that the
    drivers type, outside the private use area they take for keys."""
    if hex_field == "-":
        return ""
    try:
        text = bytes.fromhex(hex_field).decode("utf-8")
    except UnicodeDecodeError:
        return None
    for c in map(ord, text):
        if c < 0x20 or 0x7F <= c < 0xA0 or c > 0xFFFF or 0xE000 <= c <= 0xF8FF:
            return None
    return text


def typeable_rows():
    """The frozen rows whose master password and scene code can be typed,
    the scene code a single word (the page takes the first word only). The
    rows that place one class's only character at each end of its set test
    the core's draw, which the module test runs in full; here they would
    only repeat the typing of the class subsets above them."""
    rows = []
    with open(os.path.join(DATA, "password_vectors.tsv"), encoding="utf-8") as table:
        for line in table:
            if line.startswith("#") or not line.strip():
                continue
            master, scene, classes, expected, note = line.rstrip("\n").split("\t")
            master_text, scene_text = typeable(master), typeable(scene)
            if master_text is None or scene_text is None or WHITE_SPACE & set(scene_text):
                continue
            if " the only " in note:
                continue
            rows.append((note, master_text, scene_text, classes, expected))
    return rows


class FieldTests(PageCase):
    # Every how many typeable rows this browser types (the module test
    # derives them all).
    row_step = 1

    def test_frozen_rows_typed_into_the_fields(self):
        self.open()
        self.show()
        rows = typeable_rows()
        notes = [row[0] for row in rows]
        # The table's typeable cases must be among them, or the choice is wrong.
        for needed in ("typical", "both empty", "empty master password", "empty scene code",
                       "multi-byte UTF-8", "long master password", "single class p", "pair up"):
            self.assertIn(needed, notes)
        for note, master, scene, classes, expected in rows[::self.row_step]:
            with self.subTest(note=note):
                self.set_classes(classes)
                self.clear("master", master)
                self.clear("scene", scene)
                if master == "" or scene == "":
                    # Nothing typed into a field: the result waits for Enter.
                    self.assertEqual(self.result(), "")
                    self.type("scene", Keys.ENTER)
                self.wait_for(lambda: self.result() == expected,
                              lambda: f"{note}: {self.result()!r} shown, {expected!r} expected")

    def test_scene_code_is_the_first_word_with_a_note_for_more(self):
        self.open()
        self.show()
        master, scene, expected = TYPICAL
        self.type("master", master)
        note = self.field("scene-note")
        self.type("scene", scene)
        self.wait_for(lambda: self.result() == expected, "no password")
        self.assertFalse(note.is_displayed())
        self.clear("scene", " \u3000\u2003" + scene + "\u3000second word")
        self.wait_for(lambda: note.is_displayed(), "no note for the second word")
        self.assertIn(scene, note.text)
        self.assertIn("only the first word is used", note.text)
        self.assertEqual(self.result(), expected)

    def test_text_is_taken_as_typed_without_normalisation(self):
        self.open()
        self.show()
        self.type("scene", "example.org")
        derived = {}
        for name, master in (("composed", "caf\u00e9"), ("decomposed", "cafe\u0301"),
                             ("spaces kept", " caf\u00e9 ")):
            self.clear("master", master)
            self.wait_for(lambda: len(self.result()) == 16, "no password")
            derived[name] = self.result()
            # The same bytes straight into the page's module, past the fields.
            direct = self.b.execute_async_script("""
                const [master, done] = arguments;
                const text = document.getElementById('module').textContent.trim();
                const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
                quenvaleInstantiate(bytes).then((core) => done(quenvaleDerive(
                  core, new TextEncoder().encode(master), new TextEncoder().encode('example.org'), 15)));
                """, master)
            self.assertEqual(derived[name], direct, name)
        self.assertEqual(len(set(derived.values())), 3, derived)

    def test_no_class_chosen_is_refused(self):
        self.open()
        self.show()
        self.type("master", TYPICAL[0])
        self.type("scene", TYPICAL[1])
        self.wait_for(lambda: self.result() == TYPICAL[2], "no password")
        self.set_classes("")
        self.wait_for(lambda: "no character class selected" in self.status(), "no refusal")
        self.assertEqual(self.result(), "")
        self.type("scene", Keys.ENTER)
        self.assertEqual(self.result(), "")
        self.assertTrue(self.field("copy").get_attribute("disabled"))
        self.set_classes("dlup")
        self.wait_for(lambda: self.result() == TYPICAL[2], "no result once a class is chosen again")
        self.assertEqual(self.status(), "")

    def test_master_and_result_masked_until_shown(self):
        self.open()
        self.type("master", TYPICAL[0])
        self.type("scene", TYPICAL[1])
        show = self.field("show")
        # Masked, the password is not in the page at all.
        self.wait_for(lambda: self.field("copy").get_attribute("disabled") is None, "no password")
        self.assertEqual(show.get_attribute("aria-pressed"), "false")
        self.assertNotIn(TYPICAL[2][:4], self.b.execute_script("return document.body.innerHTML"))
        show.click()
        self.assertEqual(show.get_attribute("aria-pressed"), "true")
        self.assertEqual(self.result(), TYPICAL[2])
        show.click()
        self.assertNotIn(TYPICAL[2][:4], self.b.execute_script("return document.body.innerHTML"))
        # The master's own toggle, a password field until shown.
        kind = lambda: self.in_master_frame(lambda: self.field("master").get_attribute("type"))
        self.assertEqual(kind(), "password")
        self.in_master_frame(lambda: self.field("show-master").click())
        self.assertEqual(kind(), "text")
        self.assertEqual(self.in_master_frame(
            lambda: self.field("show-master").get_attribute("aria-pressed")), "true")
        self.in_master_frame(lambda: self.field("show-master").click())
        self.assertEqual(kind(), "password")

    def test_keyboard_alone_with_labels(self):
        self.open()
        # From the page itself: after another tab closed, the browser's own
        # bar may hold the keyboard.
        self.click_page()
        # Enter in the master moves on to the scene code; Enter there derives.
        self.b.perform_keys([Keys.TAB])
        self.assertEqual(self.b.active_element().get_attribute("id"), "master-frame")
        self.b.perform_keys(list(TYPICAL[0]) + [Keys.ENTER])
        self.assertEqual(self.b.active_element().get_attribute("id"), "scene")
        self.assertEqual(self.field("copy").get_attribute("disabled"), "true")
        self.b.perform_keys(list(TYPICAL[1]))
        order = [*CLASS_IDS, "derive", "show"]
        for id_ in order:
            self.b.perform_keys([Keys.TAB])
            self.assertEqual(self.b.active_element().get_attribute("id"), id_)
        self.b.perform_keys([Keys.SPACE])  # on "show"
        self.assertEqual(self.result(), TYPICAL[2])
        # Space on a checkbox: punctuation off, by keyboard.
        for _ in range(2):  # back past the two buttons
            self.b.perform_keys([(Keys.SHIFT, [Keys.TAB])])
        self.assertEqual(self.b.active_element().get_attribute("id"), "punctuation")
        self.b.perform_keys([Keys.SPACE])
        self.assertFalse(self.field("punctuation").is_selected())
        self.assertRegex(self.result(), r"^[0-9A-Za-z]{16}$")
        # Phones' keyboards name what Enter does.
        self.assertEqual(self.in_master_frame(lambda: self.field("master").get_attribute("enterkeyhint")),
                         "next")
        self.assertEqual(self.field("scene").get_attribute("enterkeyhint"), "go")
        # Every control is named for a screen reader, in both languages.
        for id_ in ["scene", *CLASS_IDS, "derive", "show", "copy", "clear-all"]:
            self.assertRegex(self.field(id_).accessible_name, r"[\u4e00-\u9fff].*\([a-z ]+\)", id_)
        # In the frame, named by its label and its own text.
        names = self.in_master_frame(lambda: self.b.execute_script("""
            return [document.getElementById('master').labels[0].textContent,
                    document.getElementById('show-master').textContent];"""))
        for name in names:
            self.assertRegex(name, r"[\u4e00-\u9fff].*\([a-z ]+\)")

    def test_master_over_512_bytes_has_a_note(self):
        # The console's masked prompt refuses more than 512 bytes; the page
        # derives all the same, and says so.
        self.open()
        self.show()
        self.type("scene", "s")
        for master, noted in (("a" * 512, False), ("a" * 513, True),
                              ("\u5bc6" * 170 + "ab", False), ("\u5bc6" * 171, True),
                              ("\U0001f511" * 128, False), ("\U0001f511" * 128 + "a", True)):
            with self.subTest(length=len(master.encode())):
                # Pasted, as such a master is: typing it key by key is slow.
                self.in_master_frame(lambda: self.b.execute_script("""
                    const field = document.getElementById('master');
                    field.value = arguments[0];
                    field.dispatchEvent(new Event('input', { bubbles: true }));""", master))
                note = lambda: self.in_master_frame(lambda: self.field("master-note").is_displayed())
                self.wait_for(lambda: note() == noted, f"note shown: {not noted}")
                if noted:
                    text = self.in_master_frame(lambda: self.field("master-note").text)
                    self.assertIn("512", text)
                    self.assertIn("two-argument form", text)
                    described = self.in_master_frame(
                        lambda: self.field("master").get_attribute("aria-describedby"))
                    self.assertEqual(described, "master-note")
                direct = self.b.execute_async_script("""
                    const [master, done] = arguments;
                    const text = document.getElementById('module').textContent.trim();
                    const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
                    quenvaleInstantiate(bytes).then((core) => done(quenvaleDerive(
                      core, new TextEncoder().encode(master), new TextEncoder().encode('s'), 15)));
                    """, master)
                self.wait_for(lambda: self.result() == direct, "not the module's password")

    def test_clear_all_empties_fields_and_result(self):
        self.derive_typical()
        self.field("clear-all").click()
        self.wait_for(lambda: self.master_value() == "", "master kept")
        self.assertEqual(self.field("scene").get_property("value"), "")
        self.assertEqual(self.result(), "")
        self.assertEqual(self.field("show").get_attribute("aria-pressed"), "false")
