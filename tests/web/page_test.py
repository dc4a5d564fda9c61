"""The page in headless Chromium, driven through WebDriver as a person uses
it: typed into, clicked, tabbed through, copied from, hidden.

Run with the network off (see run_page_test.sh). The page's timers are sped
up a hundredfold by a script that Chromium runs before the page's own; it
also keeps the delays asked for, so the 45 s and the 60 s are still checked.

Environment: QUENVALE_PAGE (the built page), QUENVALE_TEST_DATA_DIR,
QUENVALE_ARTEFACTS (where the screenshot is kept).
"""

import base64
import os
import shutil
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PAGE = os.environ["QUENVALE_PAGE"]
PAGE_URL = "file://" + os.path.abspath(PAGE)
DATA = os.environ["QUENVALE_TEST_DATA_DIR"]
ARTEFACTS = os.environ["QUENVALE_ARTEFACTS"]

TYPICAL = ("my master password", "github.com", "BTf8R%Bcs!mWd~q!")
CLASS_IDS = ("digits", "lower", "upper", "punctuation")  # the table's d, l, u, p
WHITE_SPACE = set("\t\v\f\r \x85\xa0\u1680\u2028\u2029\u202f\u205f\u3000") | {
    chr(c) for c in range(0x2000, 0x200B)}

# Runs in every document before the page's script: timers a hundredfold
# faster, the delays asked for kept, and every Content-Security-Policy
# violation kept.
SHIM = """
window.quenvaleTest = { delays: [], violations: [] };
const realSetTimeout = window.setTimeout.bind(window);
window.setTimeout = (f, delay, ...rest) => {
  quenvaleTest.delays.push(delay);
  return realSetTimeout(f, (delay || 0) / 100, ...rest);
};
document.addEventListener('securitypolicyviolation', (e) =>
  quenvaleTest.violations.push(e.violatedDirective + ' ' + e.blockedURI));
"""


def typeable(hex_field):
    """The text of a table field that a person can type into a field, or
    None: valid UTF-8 without control characters, in the plane that
    ChromeDriver types, outside the private use area it takes for keys."""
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


driver = None
profile = None


def setUpModule():
    global driver, profile
    profile = tempfile.mkdtemp(prefix="quenvale-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1024,900", "--user-data-dir=" + profile):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.grantPermissions",
                           {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": SHIM})


def tearDownModule():
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)


def wait_for(condition, message, timeout=10):
    return WebDriverWait(driver, timeout).until(lambda _: condition(), message)


class Page(unittest.TestCase):
    def open(self):
        driver.get(PAGE_URL)
        wait_for(lambda: driver.execute_script(
            "return performance.getEntriesByName('quenvale-ready').length") == 1, "module not ready")

    def field(self, id_):
        return driver.find_element(By.ID, id_)

    def clear(self, id_, then=""):
        """Empties a field as a person does, so that the page sees the input,
        and types `then`."""
        self.field(id_).send_keys(Keys.CONTROL + "a" + Keys.NULL + Keys.BACKSPACE + then)

    def result(self):
        return self.field("password").get_attribute("value")

    def set_classes(self, letters):
        for letter, id_ in zip("dlup", CLASS_IDS):
            box = self.field(id_)
            if box.is_selected() != (letter in letters):
                box.click()

    def clipboard(self):
        return driver.execute_async_script(
            "navigator.clipboard.readText().then(arguments[0], (e) => arguments[0]('failed: ' + e))")

    def set_clipboard(self, text):
        driver.execute_async_script(
            "navigator.clipboard.writeText(arguments[0]).then(arguments[1])", text)

    def test_frozen_rows_typed_into_the_fields(self):
        self.open()
        rows = typeable_rows()
        notes = [row[0] for row in rows]
        # The table's typeable cases must be among them, or the choice is wrong.
        for needed in ("typical", "both empty", "empty master password", "empty scene code",
                       "multi-byte UTF-8", "long master password", "single class p", "pair up"):
            self.assertIn(needed, notes)
        for note, master, scene, classes, expected in rows:
            with self.subTest(note=note):
                self.set_classes(classes)
                self.clear("master", master)
                self.clear("scene", scene)
                if master == "" or scene == "":
                    # Nothing typed into a field: the result waits for Enter.
                    self.assertEqual(self.result(), "")
                    self.field("scene").send_keys(Keys.ENTER)
                wait_for(lambda: self.result() == expected,
                         f"{note}: {self.result()!r} shown, {expected!r} expected")

    def test_scene_code_is_the_first_word_with_a_note_for_more(self):
        self.open()
        master, scene, expected = TYPICAL
        self.field("master").send_keys(master)
        note = self.field("scene-note")
        self.field("scene").send_keys(scene)
        self.assertEqual(self.result(), expected)
        self.assertFalse(note.is_displayed())
        self.clear("scene", " \u3000\u2003" + scene + "\u3000second word")
        wait_for(lambda: note.is_displayed(), "no note for the second word")
        self.assertIn(scene, note.text)
        self.assertIn("only the first word is used", note.text)
        self.assertEqual(self.result(), expected)

    def test_text_is_taken_as_typed_without_normalisation(self):
        self.open()
        self.field("scene").send_keys("example.org")
        derived = {}
        for name, master in (("composed", "caf\u00e9"), ("decomposed", "cafe\u0301"),
                             ("spaces kept", " caf\u00e9 ")):
            self.clear("master", master)
            derived[name] = self.result()
            # The same bytes straight into the page's module, past the fields.
            direct = driver.execute_async_script("""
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
        self.field("master").send_keys(TYPICAL[0])
        self.field("scene").send_keys(TYPICAL[1])
        self.assertEqual(self.result(), TYPICAL[2])
        self.set_classes("")
        wait_for(lambda: "no character class selected" in self.field("status").text, "no refusal")
        self.assertEqual(self.result(), "")
        self.field("scene").send_keys(Keys.ENTER)
        self.assertEqual(self.result(), "")
        self.assertTrue(self.field("copy").get_attribute("disabled"))
        self.set_classes("dlup")
        wait_for(lambda: self.result() == TYPICAL[2], "no result once a class is chosen again")
        self.assertEqual(self.field("status").text, "")

    def test_result_masked_until_shown(self):
        self.open()
        self.field("master").send_keys(TYPICAL[0])
        self.field("scene").send_keys(TYPICAL[1])
        result, show = self.field("password"), self.field("show")
        self.assertEqual(result.get_attribute("type"), "password")
        self.assertEqual(show.get_attribute("aria-pressed"), "false")
        self.assertEqual(result.get_attribute("readonly"), "true")
        show.click()
        self.assertEqual(result.get_attribute("type"), "text")
        self.assertEqual(show.get_attribute("aria-pressed"), "true")
        self.assertEqual(result.get_attribute("value"), TYPICAL[2])
        show.click()
        self.assertEqual(result.get_attribute("type"), "password")

    def test_copy_then_clear_after_45_seconds(self):
        self.open()
        self.field("master").send_keys(TYPICAL[0])
        self.field("scene").send_keys(TYPICAL[1])
        self.field("copy").click()
        wait_for(lambda: self.clipboard() == TYPICAL[2], "password not on the clipboard")
        self.assertIn(45000, driver.execute_script("return quenvaleTest.delays"))
        wait_for(lambda: self.clipboard() == "", "clipboard not cleared")
        self.assertIn("clipboard cleared", self.field("status").text)

        # Something else copied in the meantime is left alone.
        self.field("copy").click()
        wait_for(lambda: self.clipboard() == TYPICAL[2], "password not on the clipboard")
        self.set_clipboard("copied since")
        time.sleep(45000 / 100 * 3 / 1000)  # past the sped-up 45 s
        self.assertEqual(self.clipboard(), "copied since")

    def test_hidden_for_a_minute_forgets_master_and_result(self):
        self.open()
        self.field("master").send_keys(TYPICAL[0])
        self.field("scene").send_keys(TYPICAL[1])
        self.field("show").click()
        page = driver.current_window_handle
        driver.switch_to.new_window("tab")  # hides the page
        time.sleep(60000 / 100 * 3 / 1000)  # past the sped-up minute
        driver.close()
        driver.switch_to.window(page)
        self.assertIn(60000, driver.execute_script("return quenvaleTest.delays"))
        self.assertEqual(self.field("master").get_attribute("value"), "")
        self.assertEqual(self.result(), "")
        self.assertEqual(self.field("password").get_attribute("type"), "password")
        self.assertEqual(self.field("scene").get_attribute("value"), TYPICAL[1])

        # Hidden briefly: nothing is lost.
        self.field("master").send_keys(TYPICAL[0])
        driver.switch_to.new_window("tab")
        driver.close()
        driver.switch_to.window(page)
        time.sleep(60000 / 100 * 3 / 1000)
        self.assertEqual(self.result(), TYPICAL[2])

    def test_keyboard_alone_with_labels(self):
        self.open()
        order = ["master", "scene", *CLASS_IDS, "derive", "password", "show"]
        typed = {"master": TYPICAL[0], "scene": TYPICAL[1]}
        actions = webdriver.ActionChains(driver)
        for id_ in order:
            actions.send_keys(Keys.TAB).perform()
            self.assertEqual(driver.switch_to.active_element.get_attribute("id"), id_)
            if id_ in typed:
                actions.send_keys(typed[id_]).perform()
        actions.send_keys(Keys.SPACE).perform()  # on "show"
        self.assertEqual(self.field("password").get_attribute("type"), "text")
        self.assertEqual(self.result(), TYPICAL[2])
        # Space on a checkbox: punctuation off, by keyboard.
        for _ in range(3):  # back past the result and the button
            actions.key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual(driver.switch_to.active_element.get_attribute("id"), "punctuation")
        actions.send_keys(Keys.SPACE).perform()
        self.assertFalse(self.field("punctuation").is_selected())
        self.assertRegex(self.result(), r"^[0-9A-Za-z]{16}$")
        # Every control is named for a screen reader, in both languages.
        for id_ in ["master", "scene", *CLASS_IDS, "derive", "password", "show", "copy"]:
            name = self.field(id_).accessible_name
            self.assertRegex(name, r"[\u4e00-\u9fff].*\([a-z ]+\)", id_)

    def test_nothing_stored_and_nothing_requested(self):
        self.open()
        driver.get_log("performance")  # what came before this test
        self.open()
        self.field("master").send_keys(TYPICAL[0])
        self.field("scene").send_keys(TYPICAL[1])
        self.field("show").click()
        self.field("copy").click()
        self.field("scene").send_keys(Keys.ENTER)
        stored = driver.execute_async_script("""
            const done = arguments[0];
            // A store that cannot be asked (file:// has no service workers) holds nothing.
            const none = () => [];
            const databases = indexedDB.databases().catch(none);
            const workers = navigator.serviceWorker
              ? navigator.serviceWorker.getRegistrations().catch(none) : Promise.resolve([]);
            Promise.all([databases, workers]).then(([d, w]) => done({
              local: localStorage.length, session: sessionStorage.length, cookie: document.cookie,
              databases: d.length, workers: w.length,
              resources: performance.getEntriesByType('resource').map((e) => e.name),
              violations: quenvaleTest.violations }));
            """)
        self.assertEqual(stored, {"local": 0, "session": 0, "cookie": "", "databases": 0,
                                  "workers": 0, "resources": [], "violations": []})
        requests = [entry for entry in driver.get_log("performance")
                    if '"Network.requestWillBeSent"' in entry["message"]
                    and PAGE_URL not in entry["message"]]
        self.assertEqual(requests, [])
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    def test_first_password_within_a_second_and_readable_on_a_phone(self):
        # From the start of the page's navigation to the moment it can show
        # a password, as the page's own clock counts; WebDriver's typing,
        # a key at a time, comes after and is not the page's.
        driver.get(PAGE_URL)
        ready = driver.execute_script(
            "return performance.getEntriesByName('quenvale-ready')[0]?.startTime")
        typed = time.monotonic()
        self.field("master").send_keys(TYPICAL[0])
        self.field("scene").send_keys(TYPICAL[1])
        wait_for(lambda: self.result() == TYPICAL[2], "no password")
        print(f"page ready to derive {ready:.0f} ms after opening it; typing and the password"
              f" {(time.monotonic() - typed) * 1000:.0f} ms more", flush=True)
        self.assertLess(ready, 1000)

        driver.set_window_size(390, 844)
        try:
            self.field("show").click()
            self.field("scene").send_keys(" second")
            wait_for(lambda: self.field("scene-note").is_displayed(), "no note")
            layout = driver.execute_script("""
                const small = [...document.querySelectorAll('input:not([type=checkbox]), button, label.class')]
                  .filter((e) => e.getBoundingClientRect().height < 44).map((e) => e.id || e.textContent);
                return { overflow: document.documentElement.scrollWidth > innerWidth, small,
                         font: parseFloat(getComputedStyle(document.body).fontSize) };""")
            self.assertEqual(layout["small"], [])
            self.assertFalse(layout["overflow"])
            self.assertGreaterEqual(layout["font"], 16)
            os.makedirs(ARTEFACTS, exist_ok=True)
            # The whole page, below the phone's first screen too.
            shot = driver.execute_cdp_cmd("Page.captureScreenshot",
                                          {"format": "png", "captureBeyondViewport": True})
            with open(os.path.join(ARTEFACTS, "quenvale-phone.png"), "wb") as png:
                png.write(base64.b64decode(shot["data"]))
        finally:
            driver.set_window_size(1024, 900)


if __name__ == "__main__":
    unittest.main(verbosity=2)
