"""The page in Chromium and in Firefox, each in a real window on an X server
of the tests' own, driven as a person uses it: typed into, clicked, tabbed
through, copied from, hidden behind another tab, zoomed on a phone. The
clipboard is read from the display, as another program reads it.

Run with the network off (see run_page_test.sh). The page's timers are sped
up a hundredfold (browsers.SHIM); the delays asked for are kept, so the 45 s
and the 60 s are still checked.

Environment: QUENVALE_PAGE (the built page), QUENVALE_TEST_DATA_DIR,
QUENVALE_ARTEFACTS (where the pictures of the screen are kept).
"""

import unittest

import page_support
from browsers import Chromium, Firefox
from clipboard_tests import ClipboardTests, ReadBackClipboardTests
from fields_tests import FieldTests
from layout_tests import LayoutTests
from privacy_tests import PrivacyTests


def setUpModule():
    page_support.start_display()


def tearDownModule():
    page_support.stop_display()


class ChromiumPage(FieldTests, ReadBackClipboardTests, LayoutTests, PrivacyTests, unittest.TestCase):
    browser_class = Chromium


class FirefoxPage(FieldTests, ClipboardTests, LayoutTests, PrivacyTests, unittest.TestCase):
    browser_class = Firefox
    row_step = 8  # the rest are Chromium's
    writes_without_a_gesture = False


if __name__ == "__main__":
    unittest.main(verbosity=2)
