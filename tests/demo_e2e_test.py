# SPDX-License-Identifier: MIT
"""The demo end to end, as a user sees it: a real window on a virtual X server of the test's own,
its title and size, the size line, a screenshot of what it draws, and a clean exit that deletes
the texture when the window is closed the way a window manager closes it.

usage: demo_e2e_test.py --demo PATH --window-tool PATH --assets DIR
           --xvfb PATH --xauth PATH --xwd PATH --xwdtopnm PATH --apitrace PATH
"""
import argparse
import ctypes
import os
import re
import secrets
import select
import signal
import subprocess
import sys
import tempfile
import unittest

TITLE = "Glimmerpane Example"
WIDTH, HEIGHT = 640, 480
# The square spans the central three quarters of each axis of the client area.
SQUARE_LEFT, SQUARE_RIGHT, SQUARE_TOP, SQUARE_BOTTOM = 80, 560, 60, 420
PURPLE = (128, 51, 102)
WHITE = (255, 255, 255)
BACKGROUND_TOLERANCE = 2
# Compression to DXT5 and texel filtering move colours a little even in flat regions.
PICTURE_TOLERANCE = 16
BAR_YELLOW = (255, 210, 0)
ARROW_WHITE = (250, 250, 240)

# Points of the picture, in its own pixels (x to the right, y up from its bottom row), away from
# edges so that compression blocks do not mix colours. Upside down or mirrored, each lands on
# something else.
PROBES = [
    ("yellow bar, top centre", 128, 244, "bar"),
    ("arrow shaft, left of centre", 96, 100, "arrow"),
    ("arrow head, beside the shaft", 120, 165, "arrow"),
    ("right of the shaft, below the head", 125, 100, "picture"),
    ("right of the arrow", 200, 100, "picture"),
    ("bottom centre", 128, 16, "picture"),
]

TOOLS = None
SERVER = None
SERVER_DIRECTORY = None
PR_SET_PDEATHSIG = 1


def end_with_parent():
    """Run in the child: a test killed on time-out must not leave its X server behind."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, 15)


class XServer:
    """A virtual X server on a display number it picks itself, open only to holders of its
    cookie."""

    def __init__(self, directory):
        cookie = secrets.token_hex(16)
        self.authority = os.path.join(directory, "Xauthority")
        open(self.authority, "wb").close()
        # The server takes every cookie in its file whatever display it is listed under.
        self._add_cookie(":0", cookie)
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            [TOOLS.xvfb, "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-br", "-auth", self.authority],
            pass_fds=(write_end,), preexec_fn=end_with_parent, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            number = self._read_display_number(read_end)
        finally:
            os.close(read_end)
        if not number.isdigit():
            self.stop()
            raise RuntimeError("the virtual X server did not start")
        self.display = ":" + number
        self._add_cookie(self.display, cookie)

    @staticmethod
    def _read_display_number(pipe):
        # The server writes the number and the newline separately and dies if the pipe is
        # closed in between, so read up to the newline.
        text = b""
        while not text.endswith(b"\n"):
            ready, _, _ = select.select([pipe], [], [], 10)
            chunk = os.read(pipe, 16) if ready else b""
            if not chunk:
                break
            text += chunk
        return text.decode().strip()

    def _add_cookie(self, display, cookie):
        subprocess.run([TOOLS.xauth, "-q", "-f", self.authority, "add", display, ".", cookie],
                       check=True)

    def environment(self):
        return dict(os.environ, DISPLAY=self.display, XAUTHORITY=self.authority)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def setUpModule():
    global SERVER, SERVER_DIRECTORY
    SERVER_DIRECTORY = tempfile.TemporaryDirectory(prefix="glimmerpane-e2e-")
    SERVER = XServer(SERVER_DIRECTORY.name)


def tearDownModule():
    SERVER.stop()
    SERVER_DIRECTORY.cleanup()


PPM_HEADER_FIELD = re.compile(rb"\s*(#[^\n]*\n|\S+)")


class Screenshot:
    def __init__(self, ppm):
        fields = []
        position = 0
        # Header: magic, width, height, maximum value, each after white space or a comment.
        while len(fields) < 4:
            match = PPM_HEADER_FIELD.match(ppm, position)
            position = match.end()
            if not match.group(1).startswith(b"#"):
                fields.append(match.group(1))
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit binary PPM: %r" % fields)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = ppm[position + 1:]

    def at(self, x, y):
        offset = 3 * (y * self.width + x)
        return tuple(self.pixels[offset:offset + 3])


def is_near(colour, expected, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def inside_square(x, y):
    return SQUARE_LEFT <= x < SQUARE_RIGHT and SQUARE_TOP <= y < SQUARE_BOTTOM


def run_window_tool(*arguments):
    return subprocess.run([TOOLS.window_tool, *arguments], env=SERVER.environment(),
                          capture_output=True, text=True, timeout=60)


class DemoRun:
    """Runs the demo until its window is painted, takes a screenshot, then closes the window."""

    def __init__(self, working_directory, wrapper=()):
        # No window manager places the window, and the toolkit would put it one pixel off screen.
        demo = subprocess.Popen([*wrapper, TOOLS.demo, "-geometry", "+0+0"],
                                cwd=working_directory, env=SERVER.environment(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                start_new_session=True)
        try:
            self.shown = run_window_tool("wait", TITLE, "15")
            self.screenshot = self._take_screenshot() if self.shown.returncode == 0 else None
            self.running_before_close = demo.poll() is None
            self.closed = run_window_tool("close", TITLE)
            self.stdout, self.stderr = demo.communicate(
                timeout=10 if self.closed.returncode == 0 else 1)
            self.exit_status = demo.returncode
        except subprocess.TimeoutExpired:
            self.stdout, self.stderr = self._kill(demo)
            self.exit_status = None  # still running after the close request
        finally:
            if demo.poll() is None:
                self._kill(demo)

    @staticmethod
    def _kill(demo):
        # The whole group: a tracer's child would otherwise keep the output pipes open.
        os.killpg(demo.pid, signal.SIGKILL)
        return demo.communicate()

    @staticmethod
    def _take_screenshot():
        xwd = subprocess.run([TOOLS.xwd, "-silent", "-name", TITLE], env=SERVER.environment(),
                             capture_output=True, check=True, timeout=10)
        ppm = subprocess.run([TOOLS.xwdtopnm, "-quiet"], input=xwd.stdout, capture_output=True,
                             check=True, timeout=10)
        return Screenshot(ppm.stdout)


class DemoCase(unittest.TestCase):
    def assert_window_shown(self, run):
        self.assertEqual(run.shown.returncode, 0, run.shown.stderr)
        self.assertEqual((run.screenshot.width, run.screenshot.height), (WIDTH, HEIGHT))

    def assert_closes_cleanly(self, run):
        self.assertTrue(run.running_before_close, "the demo ended before its window was closed")
        self.assertEqual(run.closed.returncode, 0, run.closed.stderr)
        self.assertEqual(run.exit_status, 0, run.stderr)

    def assert_background_outside_square(self, screenshot):
        wrong = [(x, y) for y in range(HEIGHT) for x in range(WIDTH)
                 if not inside_square(x, y)
                 and not is_near(screenshot.at(x, y), PURPLE, BACKGROUND_TOLERANCE)]
        self.assertEqual(len(wrong), 0, "not purple outside the square, first at %s: %s"
                         % (wrong[:1], [screenshot.at(*p) for p in wrong[:1]]))


def read_picture(path):
    """The demo's TGA (uncompressed, 32-bit) as a lookup by (x, y up from the bottom row)."""
    with open(path, "rb") as file:
        data = file.read()
    id_length, colour_map_type, image_type = data[0], data[1], data[2]
    width = data[12] | data[13] << 8
    height = data[14] | data[15] << 8
    depth, descriptor = data[16], data[17]
    assert (colour_map_type, image_type, depth) == (0, 2, 32), "unexpected picture format"
    pixels = data[18 + id_length:]
    top_first = bool(descriptor & 0x20)

    def texel(x, y):
        row = height - 1 - y if top_first else y
        b, g, r, a = pixels[4 * (row * width + x):4 * (row * width + x) + 4]
        return (r, g, b), a

    return texel, width, height


class PictureRun(DemoCase):
    @classmethod
    def setUpClass(cls):
        cls.run_result = DemoRun(TOOLS.assets)

    def test_window_titled_and_sized(self):
        self.assert_window_shown(self.run_result)

    def test_size_line_on_stdout(self):
        self.assertEqual(self.run_result.stdout, "Texture Size=64Kb\n")

    def test_closing_the_window_ends_with_status_0(self):
        self.assert_closes_cleanly(self.run_result)

    def test_background_outside_square(self):
        self.assert_window_shown(self.run_result)
        self.assert_background_outside_square(self.run_result.screenshot)

    def test_square_spans_central_three_quarters(self):
        self.assert_window_shown(self.run_result)
        shot = self.run_result.screenshot
        across = [x for x in range(WIDTH) if not is_near(shot.at(x, HEIGHT // 2), PURPLE,
                                                            BACKGROUND_TOLERANCE)]
        down = [y for y in range(HEIGHT) if not is_near(shot.at(WIDTH // 2, y), PURPLE,
                                                          BACKGROUND_TOLERANCE)]
        self.assertEqual((across[:1], across[-1:]), ([SQUARE_LEFT], [SQUARE_RIGHT - 1]))
        self.assertEqual((down[:1], down[-1:]), ([SQUARE_TOP], [SQUARE_BOTTOM - 1]))

    def test_picture_upright_blended_over_purple(self):
        self.assert_window_shown(self.run_result)
        texel, width, height = read_picture(os.path.join(TOOLS.assets, "blend.tga"))
        scale_x = (SQUARE_RIGHT - SQUARE_LEFT) / width
        scale_y = (SQUARE_BOTTOM - SQUARE_TOP) / height
        for name, x, y, kind in PROBES:
            with self.subTest(name):
                colour, alpha = texel(x, y)
                self.assertEqual(colour == BAR_YELLOW, kind == "bar", "probe misplaced")
                self.assertEqual(colour == ARROW_WHITE, kind == "arrow", "probe misplaced")
                self.assertGreater(alpha, 100, "probe where the picture barely shows")
                expected = tuple(round((c * alpha + p * (255 - alpha)) / 255)
                                 for c, p in zip(colour, PURPLE))
                screen_x = int(SQUARE_LEFT + (x + 0.5) * scale_x)
                screen_y = int(SQUARE_BOTTOM - (y + 0.5) * scale_y)
                seen = self.run_result.screenshot.at(screen_x, screen_y)
                self.assertTrue(is_near(seen, expected, PICTURE_TOLERANCE),
                                "at (%d, %d) saw %s, expected about %s"
                                % (screen_x, screen_y, seen, expected))


class MissingPictureRun(DemoCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as empty:
            cls.run_result = DemoRun(empty)

    def test_size_line_reports_nothing_loaded(self):
        self.assertEqual(self.run_result.stdout, "Texture Size=0Kb\n")

    def test_window_shows_white_square_over_purple(self):
        self.assert_window_shown(self.run_result)
        shot = self.run_result.screenshot
        self.assert_background_outside_square(shot)
        not_white = [(x, y) for y in range(SQUARE_TOP, SQUARE_BOTTOM)
                     for x in range(SQUARE_LEFT, SQUARE_RIGHT) if shot.at(x, y) != WHITE]
        self.assertEqual(len(not_white), 0, "square not white, first at %s" % not_white[:1])

    def test_closing_the_window_ends_with_status_0(self):
        self.assert_closes_cleanly(self.run_result)


class TracedRun(DemoCase):
    """The GL calls of a whole run, to see that closing the window deletes the texture while the
    context that made it is still current."""

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        trace = os.path.join(cls.directory.name, "demo.trace")
        cls.run_result = DemoRun(TOOLS.assets, [TOOLS.apitrace, "trace", "-o", trace])
        dump = subprocess.run([TOOLS.apitrace, "dump", "--color=never", trace],
                              capture_output=True, text=True, timeout=60)
        cls.calls = re.findall(r"^\d+ (\w+)\((.*)\)(?: = (\S+))?$", dump.stdout, re.MULTILINE)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def test_closing_the_window_ends_with_status_0(self):
        self.assert_closes_cleanly(self.run_result)

    def test_texture_deleted_in_current_context_after_drawing(self):
        # A context is its handle and how often that handle was handed out, since a handle can
        # be reused once its context is destroyed.
        generation = {}
        current = None
        made = []
        deleted = []
        last_swap = None
        for index, (function, arguments, result) in enumerate(self.calls):
            field = dict(re.findall(r"(\w+) = (&?\w+)", arguments))
            if function in ("glXCreateContext", "glXCreateNewContext",
                            "glXCreateContextAttribsARB"):
                generation[result] = generation.get(result, 0) + 1
            elif function in ("glXMakeCurrent", "glXMakeContextCurrent"):
                handle = field["ctx"]
                current = None if handle in ("NULL", "0") else (handle, generation.get(handle))
            elif function == "glXDestroyContext" and current and field["ctx"] == current[0]:
                current = None
            elif function == "glXSwapBuffers":
                last_swap = index
            elif function in ("glGenTextures", "glDeleteTextures"):
                entry = (index, field["textures"].lstrip("&"), current)
                (made if function == "glGenTextures" else deleted).append(entry)
        self.assertEqual(len(made), 1, "glGenTextures calls: %s" % made)
        _, name, context = made[0]
        self.assertNotEqual(name, "0")
        self.assertIsNotNone(context, "no current context when the texture was made")
        self.assertIsNotNone(last_swap, "nothing was drawn")
        self.assertEqual([(n, c) for _, n, c in deleted], [(name, context)],
                         "expected one deletion of that texture in that context")
        self.assertGreater(deleted[0][0], last_swap, "deleted before the last frame was drawn")


def parse_tools(argv):
    parser = argparse.ArgumentParser()
    for option in ("demo", "window-tool", "assets", "xvfb", "xauth", "xwd", "xwdtopnm",
                   "apitrace"):
        parser.add_argument("--" + option, required=True)
    return parser.parse_known_args(argv)


if __name__ == "__main__":
    TOOLS, rest = parse_tools(sys.argv[1:])
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
