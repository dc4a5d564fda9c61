"""What the page's tests share: the X server, the browser of each test
class, and the steps a person takes on the page (typing, clearing, going to
another tab and back), for Chromium and Firefox alike."""

import os
import time

from selenium.webdriver.common.keys import Keys

from browsers import SPEED_UP
from display import Display

PAGE = os.environ["QUENVALE_PAGE"]
PAGE_URL = "file://" + os.path.abspath(PAGE)
DATA = os.environ["QUENVALE_TEST_DATA_DIR"]
ARTEFACTS = os.environ["QUENVALE_ARTEFACTS"]

TYPICAL = ("my master password", "github.com", "BTf8R%Bcs!mWd~q!")
CLASS_IDS = ("digits", "lower", "upper", "punctuation")  # the table's d, l, u, p
CLIPBOARD_TIME = 45
HIDDEN_TIME = 60

display = None


def start_display():
    global display
    display = Display()
    os.makedirs(ARTEFACTS, exist_ok=True)


def stop_display():
    display.close()


def sped_up(seconds):
    """A delay of the page's, in the tests' time, with room for the load."""
    return seconds / SPEED_UP * 3


class PageCase:
    """A browser for the test class (named by a subclass) and the steps
    that the tests take on the page."""

    browser_class = None

    @classmethod
    def setUpClass(cls):
        cls.b = cls.browser_class(display)

    @classmethod
    def tearDownClass(cls):
        cls.b.quit()

    def setUp(self):
        # A test that failed away from the page leaves its other tab open.
        handles = self.b.window_handles
        for handle in handles[1:]:
            self.b.switch_to_window(handle)
            self.b.close()
        self.b.switch_to_window(handles[0])

    @property
    def display(self):
        return display

    def slow_timers(self, speed_up):
        """The page's timers from now on only `speed_up` times faster: what
        must come after a step that load can slow (a new tab) waits so long."""
        self.b.execute_script("quenvaleTest.speedUp = arguments[0]", speed_up)

    def wait_for(self, condition, message, timeout=10):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                self.fail(message() if callable(message) else message)
            time.sleep(0.02)

    def open(self, url=PAGE_URL):
        self.b.get(url)
        self.wait_for(lambda: self.b.execute_script(
            "return performance.getEntriesByName('quenvale-ready').length") == 1, "module not ready")

    def field(self, id_):
        return self.b.find_element_by_id(id_)

    def in_master_frame(self, step):
        """Runs `step` with the origin password's frame taken, where the
        page has one."""
        frames = self.b.execute_script("return document.querySelectorAll('#master-frame').length")
        if not frames:
            return step()
        self.b.switch_to_frame(self.field("master-frame"))
        try:
            return step()
        finally:
            self.b.switch_to_top()

    def type(self, id_, text):
        if id_ in ("master", "show-master"):
            self.in_master_frame(lambda: self.field(id_).send_keys(text))
        else:
            self.field(id_).send_keys(text)

    def clear(self, id_, then=""):
        """Empties a field as a person does, so that the page sees the input,
        and types `then`."""
        self.type(id_, Keys.CONTROL + "a")
        self.type(id_, Keys.BACKSPACE + then)

    def master_value(self):
        return self.in_master_frame(lambda: self.field("master").get_property("value"))

    def show(self):
        """Shows the result, if masked."""
        if self.field("show").get_attribute("aria-pressed") != "true":
            self.field("show").click()

    def result(self):
        """The password the page shows (call show() first)."""
        return "".join(self.b.execute_script("""
            const result = document.getElementById('password');
            return result.tagName === 'INPUT' ? result.value : result.textContent;""").split())

    def set_classes(self, letters):
        for letter, id_ in zip("dlup", CLASS_IDS):
            box = self.field(id_)
            if box.is_selected() != (letter in letters):
                box.click()

    def derive_typical(self):
        self.open()
        self.show()
        self.type("master", TYPICAL[0])
        self.type("scene", TYPICAL[1])
        self.wait_for(lambda: self.result() == TYPICAL[2], "no password")

    def status(self):
        return self.field("status").text

    def away(self):
        """Another tab in front of the page, as when a person goes to the
        site to paste: the page is hidden and has no focus."""
        page = self.b.current_window_handle
        self.b.new_tab()
        return page

    def back(self, page):
        self.b.close()
        self.b.switch_to_window(page)

    def click_page(self):
        """A click on the page where nothing acts on it (its heading)."""
        self.b.execute_script("window.scrollTo(0, 0)")
        self.b.execute_script("return document.querySelector('h1')").click()
