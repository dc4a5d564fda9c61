"""A small client of Firefox's own remote protocol, Marionette, for the
page's tests (Debian has Firefox but no geckodriver): Firefox started with a
fresh profile on a display of the caller's, its commands sent over the
loopback device, as length-prefixed JSON.

Only what the tests use: a session, navigation, elements, scripts, key
actions, windows and frames, and the browser's own chrome for what a page
cannot see (preferences, the password manager's prompts, zoom).
"""

import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

# Startup without the first-run pages, updates or reports; the port is
# chosen by Firefox and written into the profile. The password manager is on,
# as a person has it, so that the tests see whether it offers to save.
PREFERENCES = {
    "marionette.port": 0,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "signon.rememberSignons": True,
}


class MarionetteError(Exception):
    pass


class Element:
    def __init__(self, firefox, uuid):
        self.firefox = firefox
        self.uuid = uuid

    def _call(self, command, **params):
        return self.firefox.call(command, id=self.uuid, **params)

    def click(self):
        self._call("WebDriver:ElementClick")

    def send_keys(self, text):
        self._call("WebDriver:ElementSendKeys", text=text)

    def get_attribute(self, name):
        return self._call("WebDriver:GetElementAttribute", name=name)

    def get_property(self, name):
        return self._call("WebDriver:GetElementProperty", name=name)

    def is_displayed(self):
        return self._call("WebDriver:IsElementDisplayed")

    def is_selected(self):
        return self._call("WebDriver:IsElementSelected")

    @property
    def text(self):
        return self._call("WebDriver:GetElementText")

    @property
    def screenshot_as_png(self):
        return base64.b64decode(self._call("WebDriver:TakeScreenshot", full=False, hash=False))

    @property
    def accessible_name(self):
        return self._call("WebDriver:GetComputedLabel")


class Firefox:
    """Firefox under Marionette. `display` is the X display it opens on;
    `preferences` are added to the profile's."""

    def __init__(self, display, preferences=None, binary="/usr/bin/firefox-esr", timeout=60):
        self.profile = tempfile.mkdtemp(prefix="quenvale-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as prefs:
            for name, value in {**PREFERENCES, **(preferences or {})}.items():
                prefs.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        env = dict(os.environ, DISPLAY=display, MOZ_CRASHREPORTER_DISABLE="1")
        self.log_path = os.path.join(self.profile, "output.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                [binary, "--marionette", "-remote-allow-system-access", "--no-remote",
                 "--profile", self.profile, "about:blank"],
                env=env, stdout=log, stderr=subprocess.STDOUT)
        self.next_id = 0
        self.socket = None
        try:
            self.socket = self._connect(timeout)
            self.session = self.call("WebDriver:NewSession", capabilities={})
        except (MarionetteError, OSError) as e:
            with open(self.log_path, "rb") as log:
                said = log.read()[-2000:].decode("utf-8", "replace")
            self._stop()
            raise MarionetteError(f"{e}; Firefox said:\n{said}") from e

    def _connect(self, timeout):
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                raise MarionetteError(f"Firefox ended at its start ({self.process.returncode})")
            try:
                with open(port_file) as f:
                    port = int(f.read().strip())
                connection = socket.create_connection(("127.0.0.1", port), timeout=timeout)
                break
            except (OSError, ValueError):
                if time.monotonic() > deadline:
                    raise MarionetteError("Firefox's Marionette did not answer")
                time.sleep(0.1)
        self.buffer = b""
        self.socket = connection
        hello = self._receive()
        if hello.get("marionetteProtocol") != 3:
            raise MarionetteError(f"unknown Marionette protocol: {hello}")
        return connection

    def _receive(self):
        while b":" not in self.buffer:
            self._read_more()
        length, _, rest = self.buffer.partition(b":")
        self.buffer = rest
        while len(self.buffer) < int(length):
            self._read_more()
        message, self.buffer = self.buffer[:int(length)], self.buffer[int(length):]
        return json.loads(message)

    def _read_more(self):
        chunk = self.socket.recv(65536)
        if not chunk:
            raise MarionetteError("Firefox closed the connection")
        self.buffer += chunk

    def call(self, command, **params):
        """Sends one command and returns its value; an error it answers
        with is raised."""
        self.next_id += 1
        message = json.dumps([0, self.next_id, command, params]).encode()
        self.socket.sendall(str(len(message)).encode() + b":" + message)
        while True:
            kind, id_, error, result = self._receive()
            if kind == 1 and id_ == self.next_id:
                break
        if error is not None:
            raise MarionetteError(f"{command}: {error.get('error')}: {error.get('message')}")
        if isinstance(result, dict) and set(result) == {"value"}:
            result = result["value"]
        return self._unwrap(result)

    def _unwrap(self, value):
        if isinstance(value, dict):
            if set(value) == {ELEMENT}:
                return Element(self, value[ELEMENT])
            return {k: self._unwrap(v) for k, v in value.items()}
        if isinstance(value, list):
            return [self._unwrap(v) for v in value]
        return value

    @staticmethod
    def _wrap(value):
        return {ELEMENT: value.uuid} if isinstance(value, Element) else value

    # What the tests call, named as Selenium names it.
    def get(self, url):
        self.call("WebDriver:Navigate", url=url)

    def find_element_by_id(self, id_):
        return self.call("WebDriver:FindElement", using="css selector", value="#" + id_)

    def execute_script(self, script, *args):
        return self.call("WebDriver:ExecuteScript", script=script,
                         args=[self._wrap(a) for a in args])

    def execute_async_script(self, script, *args):
        return self.call("WebDriver:ExecuteAsyncScript", script=script,
                         args=[self._wrap(a) for a in args])

    def active_element(self):
        return self.call("WebDriver:GetActiveElement")

    def perform_actions(self, actions):
        """Runs WebDriver input actions (their W3C form), then releases
        every key and button they left pressed."""
        self.call("WebDriver:PerformActions", actions=actions)
        self.call("WebDriver:ReleaseActions")

    def new_tab(self):
        handle = self.call("WebDriver:NewWindow", type="tab")["handle"]
        self.switch_to_window(handle)
        return handle

    def switch_to_window(self, handle):
        self.call("WebDriver:SwitchToWindow", handle=handle, focus=True)

    @property
    def current_window_handle(self):
        return self.call("WebDriver:GetWindowHandle")

    @property
    def window_handles(self):
        return self.call("WebDriver:GetWindowHandles")

    def close(self):
        self.call("WebDriver:CloseWindow")

    def switch_to_frame(self, element):
        self.call("WebDriver:SwitchToFrame", element=element.uuid)

    def switch_to_top(self):
        self.call("WebDriver:SwitchToFrame", id=None)

    def set_window_size(self, width, height):
        self.call("WebDriver:SetWindowRect", width=width, height=height)

    def chrome_script(self, script, *args):
        """Runs `script` in the browser's own window (privileged), for what
        a page cannot see; the page's context is taken again after it."""
        self.call("Marionette:SetContext", value="chrome")
        try:
            return self.execute_script(script, *args)
        finally:
            self.call("Marionette:SetContext", value="content")

    def quit(self):
        try:
            self.call("Marionette:Quit", flags=["eForceQuit"])
        except (MarionetteError, OSError):
            pass
        self._stop()

    def _stop(self):
        try:
            self.process.wait(timeout=20 if self.socket else 0)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if self.socket:
            self.socket.close()
        shutil.rmtree(self.profile, ignore_errors=True)
