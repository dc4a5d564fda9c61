"""The clipboard, read from the display as another program reads it: the
copy, its clearing at the first moment the browser allows, and what the
page tells the person meanwhile."""

import time

from page_support import CLIPBOARD_TIME, TYPICAL, PageCase, sped_up


class ClipboardTests(PageCase):
    # Whether the browser lets a page that has the focus write to the
    # clipboard without a click or key (Chromium does, Firefox does not).
    writes_without_a_gesture = True

    def copy(self):
        self.field("copy").click()
        self.wait_for(lambda: self.display.clipboard() == TYPICAL[2], "password not on the clipboard")

    def notice(self):
        box = self.field("clipboard")
        return box.text if box.is_displayed() else ""

    def cleared_at_the_first_chance(self):
        """After the 45 s: cleared at once where the browser allows it;
        elsewhere the page says the clipboard may still hold the password,
        and the next click in the page clears it."""
        if not self.writes_without_a_gesture:
            time.sleep(sped_up(1))
            self.assertEqual(self.display.clipboard(), TYPICAL[2])
            self.wait_for(lambda: "the clipboard may still hold the password" in self.notice(),
                          lambda: f"no word that the clipboard may hold it: {self.notice()!r}")
            self.assertTrue(self.field("clear-clipboard").is_displayed())
            self.click_page()
        self.wait_for(lambda: self.display.clipboard() == "", "clipboard not cleared")
        self.wait_for(lambda: self.notice() == "", "the notice stays")
        self.assertIn("clipboard cleared", self.status())

    def test_copy_then_clear_after_45_seconds_at_the_first_chance(self):
        self.derive_typical()
        self.slow_timers(20)  # time to read the notice before the 45 s are up
        self.copy()
        self.assertIn(CLIPBOARD_TIME * 1000, self.b.execute_script("return quenvaleTest.delays"))
        # Shown plainly while the clipboard holds it, with no promise of a
        # time that the browser may not keep.
        self.wait_for(lambda: "the clipboard holds the password" in self.notice(),
                      lambda: f"no word that the clipboard holds it: {self.notice()!r}")
        self.assertIn("as soon as the browser allows", self.notice())
        time.sleep(CLIPBOARD_TIME / 20 + 1)
        self.cleared_at_the_first_chance()

    def test_clipboard_cleared_once_the_page_has_focus_again(self):
        # 45 s after the copy the page is behind another tab: no browser
        # lets it write then. The clear comes once the page may.
        self.derive_typical()
        self.slow_timers(20)  # the 45 s come only once the other tab is in front
        self.copy()
        page = self.away()
        time.sleep(CLIPBOARD_TIME / 20 + 2)  # hidden tabs' timers run once a second
        self.assertEqual(self.display.clipboard(), TYPICAL[2])
        self.back(page)
        if not self.writes_without_a_gesture:
            self.click_page()
        self.wait_for(lambda: self.display.clipboard() == "", "clipboard not cleared on coming back")

    def test_clear_now(self):
        self.derive_typical()
        self.slow_timers(20)  # now is before the 45 s are up
        self.copy()
        self.field("clear-clipboard").click()
        self.wait_for(lambda: self.display.clipboard() == "", "clipboard not cleared")
        self.wait_for(lambda: self.notice() == "", "the notice stays")
        # And "clear all" clears it too.
        self.copy()
        self.field("clear-all").click()
        self.wait_for(lambda: self.display.clipboard() == "", "clipboard not cleared by clear all")

    def test_leaving_the_page_asks_while_the_clipboard_may_hold_it(self):
        # WebDriver answers a browser's own "leave the page?" itself, so the
        # page's asking is seen in the event it answers.
        leaving = "const e = new Event('beforeunload', { cancelable: true }); " \
                  "window.dispatchEvent(e); return e.defaultPrevented;"
        self.derive_typical()
        self.slow_timers(20)  # still on the clipboard while asked
        self.assertFalse(self.b.execute_script(leaving))
        self.copy()
        self.assertTrue(self.b.execute_script(leaving))
        self.field("clear-clipboard").click()
        self.wait_for(lambda: self.display.clipboard() == "", "clipboard not cleared")
        self.assertFalse(self.b.execute_script(leaving))


class ReadBackClipboardTests(ClipboardTests):
    """A browser that lets the page read the clipboard back (Chromium, once
    allowed) leaves what was copied since alone."""

    def test_something_else_copied_meanwhile_is_left_alone(self):
        self.derive_typical()
        self.slow_timers(20)  # the other copy comes before the 45 s are up
        self.copy()
        self.display.set_clipboard("copied since")
        time.sleep(CLIPBOARD_TIME / 20 + 1)
        self.wait_for(lambda: self.notice() == "", "the notice stays")
        self.assertEqual(self.display.clipboard(), "copied since")

