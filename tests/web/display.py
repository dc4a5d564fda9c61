"""What the page's tests run on beside the browsers: an X server of their
own (Xvfb), where the browsers open real windows, with its clipboard read
as another program reads it and a picture of its screen; and a web server on
the loopback device for the page served over http.
"""

import contextlib
import functools
import http.server
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import zlib


class Display:
    """An Xvfb server of its own, its screen kept in a file so that a
    picture of it can be taken. Its number is the first free one from 40 up:
    the low numbers are where other programs' X servers are looked for."""

    def __init__(self, width=1280, height=900, numbers=range(40, 50)):
        self.screen_dir = tempfile.mkdtemp(prefix="quenvale-xvfb-")
        for number in numbers:
            read_end, write_end = os.pipe()
            self.process = subprocess.Popen(
                ["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0",
                 f"{width}x{height}x24", "-nolisten", "tcp", "-fbdir", self.screen_dir],
                pass_fds=(write_end,), stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as ready:
                if ready.readline().strip() == str(number):  # empty when it ended: taken
                    self.name = f":{number}"
                    return
            self.process.wait()
        raise RuntimeError(f"no free X display among :{numbers[0]} to :{numbers[-1]}")

    def clipboard(self):
        """The clipboard's text, as another program on the display reads it;
        "" when it holds no text."""
        run = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                             env=dict(os.environ, DISPLAY=self.name), timeout=10)
        return run.stdout.decode("utf-8", "replace") if run.returncode == 0 else ""

    def set_clipboard(self, text):
        """Copies `text` as another program would (xclip stays to serve it)."""
        subprocess.run(["xclip", "-selection", "clipboard"], input=text.encode(),
                       env=dict(os.environ, DISPLAY=self.name), timeout=10, check=True)

    def screenshot(self, path):
        """The whole screen, browser windows and their own prompts included,
        as a PNG file."""
        with open(os.path.join(self.screen_dir, "Xvfb_screen0"), "rb") as f:
            data = f.read()
        header = struct.unpack(">25I", data[:100])
        header_size, width, height, line, colours = header[0], header[4], header[5], header[12], header[19]
        pixels = header_size + colours * 12
        rows = b"".join(
            b"\0" + bytes(b for x in range(width)
                          for b in data[pixels + y * line + 4 * x: pixels + y * line + 4 * x + 3][::-1])
            for y in range(height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        with open(path, "wb") as png:
            png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                      + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

    def close(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.screen_dir, ignore_errors=True)


@contextlib.contextmanager
def web_server(directory):
    """Serves `directory` over http on the loopback device; yields its URL."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Quiet, directory=directory))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()
