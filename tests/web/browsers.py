"""The browsers that the page's tests drive: Chromium (through ChromeDriver)
and Firefox (through its Marionette protocol), each in real windows on the
tests' own X server (display.py), so that focus, tabs and the clipboard
behave as they do for a person.

Both browsers are driven through the same few calls, named as Selenium names
them, so that one test runs in either.
"""

import os
import re
import shutil
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.remote.command import Command

import marionette

# Runs in the page before its own script in Chromium, and just after it in
# Firefox (which has no such hook; the page starts no timer of its own while
# it loads): timers a hundredfold faster (a test may choose less), the delays
# asked for kept, every Content-Security-Policy violation kept, and every
# text a live region took.
SHIM = """
if (!window.quenvaleTest) {
  window.quenvaleTest = { delays: [], violations: [], announced: [], speedUp: 100 };
  const realSetTimeout = window.setTimeout.bind(window);
  window.setTimeout = (f, delay, ...rest) => {
    quenvaleTest.delays.push(delay);
    return realSetTimeout(f, (delay || 0) / quenvaleTest.speedUp, ...rest);
  };
  document.addEventListener('securitypolicyviolation', (e) =>
    quenvaleTest.violations.push(e.violatedDirective + ' ' + e.blockedURI));
  const announced = () => {
    for (const region of document.querySelectorAll('[aria-live]:not([aria-live=off]), [role=status], [role=alert]')) {
      const text = region.textContent;
      if (text.trim() !== '' && quenvaleTest.announced.at(-1) !== text) {
        quenvaleTest.announced.push(text);
      }
    }
  };
  new MutationObserver(announced).observe(document, { subtree: true, childList: true, characterData: true });
}
"""

# How much faster the shim's timers run: a browser's own limits (Firefox's
# time a click or key lets a page write to the clipboard) are cut as much.
SPEED_UP = 100


def key_actions(keys):
    """W3C WebDriver key actions that press and release each key in turn; a
    (held, [keys]) pair holds a key (Shift) over others."""
    steps = []
    for key in keys:
        held, inner = key if isinstance(key, tuple) else (None, [key])
        if held:
            steps.append({"type": "keyDown", "value": held})
        for k in inner:
            steps += [{"type": "keyDown", "value": k}, {"type": "keyUp", "value": k}]
        if held:
            steps.append({"type": "keyUp", "value": held})
    return [{"type": "key", "id": "keyboard", "actions": steps}]


class Chromium:
    """Chromium in a window of `display`, its password manager on as a
    person has it."""

    name = "Chromium"

    def __init__(self, display):
        self.profile = tempfile.mkdtemp(prefix="quenvale-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--password-store=basic", "--window-position=0,0", "--window-size=1024,860",
                     "--user-data-dir=" + self.profile):
            options.add_argument(flag)
        # ChromeDriver turns the password manager off, and its banner moves
        # the page; a person has neither.
        options.add_experimental_option("prefs", {"credentials_enable_service": True,
                                                  "profile.password_manager_enabled": True})
        options.add_experimental_option("excludeSwitches", ["enable-automation"])
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        service = Service("/usr/bin/chromedriver", env=dict(os.environ, DISPLAY=display.name))
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.execute_cdp_cmd("Browser.grantPermissions",
                                    {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": SHIM})

    def get(self, url):
        self.driver.get(url)

    def find_element_by_id(self, id_):
        return self.driver.find_element(By.ID, id_)

    def execute_script(self, script, *args):
        return self.driver.execute_script(script, *args)

    def execute_async_script(self, script, *args):
        return self.driver.execute_async_script(script, *args)

    def active_element(self):
        return self.driver.switch_to.active_element

    def perform_keys(self, keys):
        self.driver.execute(Command.W3C_ACTIONS, {"actions": key_actions(keys)})
        self.driver.execute(Command.W3C_CLEAR_ACTIONS)

    def new_tab(self):
        self.driver.switch_to.new_window("tab")
        return self.driver.current_window_handle

    def switch_to_window(self, handle):
        self.driver.switch_to.window(handle)

    @property
    def window_handles(self):
        return self.driver.window_handles

    @property
    def current_window_handle(self):
        return self.driver.current_window_handle

    def close(self):
        self.driver.close()

    def switch_to_frame(self, element):
        self.driver.switch_to.frame(element)

    def switch_to_top(self):
        self.driver.switch_to.default_content()

    def viewport(self, width, height):
        """Lays the page out `width` CSS pixels wide, as a phone of that
        width does, or as the window's own with no width."""
        if width is None:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        else:
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": 0, "mobile": True})

    def font_size(self, pixels):
        """The person's default text size."""
        self.driver.execute_cdp_cmd("Page.setFontSizes", {"fontSizes": {"standard": pixels}})

    def logs(self, kind):
        return self.driver.get_log(kind)

    def watch_password_manager(self):
        """Starts the password manager's own log (a tab of its internals,
        which logs only while open); the function returned closes it and
        gives each offer to save a password that it saw."""
        page = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        self.driver.get("chrome://password-manager-internals")
        internals = self.driver.current_window_handle
        self.driver.switch_to.window(page)

        def offers():
            self.driver.switch_to.window(internals)
            log = self.driver.find_element(By.TAG_NAME, "body").text
            self.driver.close()
            self.driver.switch_to.window(page)
            return [line.strip() for line in log.splitlines()
                    if "PENDING_PASSWORD_STATE" in line or re.match(r"\s*Password element :\s+[^\s,]", line)]
        return offers

    def quit(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)


class Firefox(marionette.Firefox):
    """Firefox in a window of `display`, with its own time limits cut as the
    shim's timers are."""

    name = "Firefox"

    def __init__(self, display):
        preferences = {"dom.user_activation.transient.timeout": 5000 // SPEED_UP}
        try:
            super().__init__(display.name, preferences)
        except marionette.MarionetteError as e:
            # Seen once in twenty loaded runs: Firefox up but its Marionette
            # never listening. A second start is the test's, not the page's.
            print(f"Firefox did not start; once more: {e}", file=sys.stderr, flush=True)
            super().__init__(display.name, preferences)
        self.window_width = 1024
        self.set_window_size(1024, 860)

    def get(self, url):
        super().get(url)
        self.execute_script(SHIM)

    def perform_keys(self, keys):
        self.perform_actions(key_actions(keys))

    def viewport(self, width, height):
        # Firefox's window is at least 500 pixels wide: a narrower page is
        # that window zoomed in, as a person zooms.
        zoom = 1 if width is None else self.window_width / width
        self.chrome_script("ZoomManager.setZoomForBrowser(gBrowser.selectedBrowser, arguments[0]);", zoom)

    def font_size(self, pixels):
        self.chrome_script("""
            for (const group of ['zh-CN', 'x-western']) {
              Services.prefs.setIntPref('font.size.variable.' + group, arguments[0]);
            }""", pixels)

    def logs(self, kind):
        return []

    def watch_password_manager(self):
        """The function returned gives each offer to save a password that
        the browser's tabs show (its doorhanger)."""
        def offers():
            return self.chrome_script("""
                return gBrowser.browsers.map((browser) => PopupNotifications.getNotification('password', browser))
                  .filter((n) => n).map((n) => n.message);""")
        return offers
