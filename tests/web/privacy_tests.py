"""What the page keeps and who it tells: nothing stored, nothing requested,
the master and result forgotten when hidden, the screen reader told what
happened but never the password, and no password manager offered the
master, served over http as from disk."""

import os
import time

from selenium.webdriver.common.keys import Keys

from display import web_server
from page_support import ARTEFACTS, HIDDEN_TIME, PAGE, TYPICAL, PageCase, sped_up


class PrivacyTests(PageCase):
    def test_hidden_for_a_minute_forgets_master_and_result(self):
        self.derive_typical()
        page = self.away()
        time.sleep(sped_up(HIDDEN_TIME))
        self.back(page)
        self.assertIn(HIDDEN_TIME * 1000, self.b.execute_script("return quenvaleTest.delays"))
        self.wait_for(lambda: self.master_value() == "", "master kept")
        self.assertEqual(self.result(), "")
        self.assertEqual(self.field("show").get_attribute("aria-pressed"), "false")
        self.assertEqual(self.field("scene").get_property("value"), TYPICAL[1])

        # Hidden briefly: nothing is lost.
        self.show()
        self.type("master", TYPICAL[0])
        self.slow_timers(20)  # "briefly" is then under 3 s, however loaded
        page = self.away()
        self.back(page)
        time.sleep(HIDDEN_TIME / 20 + 1)  # past the minute, slowed
        self.assertEqual(self.result(), TYPICAL[2])

    def test_nothing_stored_and_nothing_requested(self):
        self.open()
        self.b.logs("performance")  # what came before this test
        self.derive_typical()
        self.field("copy").click()
        self.type("scene", Keys.ENTER)
        stored = self.b.execute_async_script("""
            const done = arguments[0];
            // A store that cannot be asked (file:// has no service workers) holds nothing.
            const none = () => [];
            const databases = indexedDB.databases ? indexedDB.databases().catch(none) : Promise.resolve([]);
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
        page_url = self.b.execute_script("return location.href")
        requests = [entry for entry in self.b.logs("performance")
                    if '"Network.requestWillBeSent"' in entry["message"]
                    and page_url not in entry["message"]]
        self.assertEqual(requests, [])
        errors = [e for e in self.b.logs("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    def test_screen_reader_hears_what_happened_never_the_password(self):
        said = lambda: [t.strip() for t in self.b.execute_script("return quenvaleTest.announced")]
        self.open()
        self.type("master", TYPICAL[0])
        self.type("scene", TYPICAL[1] + Keys.ENTER)
        self.field("derive").click()
        # Enter and the button each announce, the second time too.
        self.wait_for(lambda: len([t for t in said() if "password derived" in t]) == 2,
                      lambda: f"said {said()}")
        self.assertEqual([t for t in said() if "password derived" in t], ["已生成密码(password derived)"] * 2)
        self.slow_timers(20)  # cleared by the button, before the 45 s are up
        self.field("copy").click()
        self.wait_for(lambda: self.display.clipboard() == TYPICAL[2], "password not on the clipboard")
        self.wait_for(lambda: "已复制(copied)" in said(), lambda: f"said {said()}")
        self.field("clear-clipboard").click()
        self.wait_for(lambda: "剪贴板已清除(clipboard cleared)" in said(), lambda: f"said {said()}")
        for text in said():
            self.assertNotIn(TYPICAL[2], text)
            self.assertNotIn(TYPICAL[0], text)

    def test_master_never_offered_to_a_password_manager(self):
        # Served over http, where browsers offer to save passwords, and
        # seen as a person sees it: the whole screen is kept.
        with web_server(os.path.dirname(os.path.abspath(PAGE))) as url:
            watch = self.b.watch_password_manager()
            self.open(url + os.path.basename(PAGE))
            self.type("master", TYPICAL[0])
            self.type("scene", TYPICAL[1] + Keys.ENTER)
            self.field("derive").click()
            time.sleep(0.5)
            self.display.screenshot(os.path.join(ARTEFACTS, f"quenvale-http-{self.b.name}.png"))
            self.b.execute_script("setTimeout(() => { location.href = 'about:blank'; }, 0)")
            self.wait_for(lambda: self.b.execute_script("return location.href") == "about:blank",
                          "did not leave")
            time.sleep(0.5)
            self.assertEqual(watch(), [])
