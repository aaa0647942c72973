"""The npm package in a real browser: headless Chromium through Selenium.

Usage: browser_test.py PACKAGE_FOLDER QUILTMARK_RENDER

Serves the installed package's files and a page that imports them as an ES module (no
bundler), draws several inputs with drawIcon and with <quiltmark-icon> at device pixel
ratios 1 and 2, and checks every canvas's getImageData against the pixels of the
command's BMP file of the same input at the canvas's size in device pixels; then that
the element follows a change of its attributes, reads its value as the command does and
is left empty by a bad one, and that the console shows no error. Pages under a
Content-Security-Policy see why the module fails to load, and a browser whose WebAssembly
cannot grow draws again after a picture too large for it.
Exits 77 (skipped) when Chromium or its driver is missing.
"""
import base64
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing"))
from headless_chromium import HeadlessChromium, missing  # noqa: E402

PACKAGE = sys.argv[1]
RENDER = sys.argv[2]
SIZE = 48  # CSS pixels

PAGE = """<!doctype html>
<meta charset="utf-8">
<title>quiltmark</title>
<link rel="icon" href="data:,">
<script>
  // The element's warnings, kept for the tests to read.
  window.warnings = [];
  console.warn = (...parts) => window.warnings.push(parts.join(' '));
</script>
<div id="canvases"></div>
<div id="elements">
  <quiltmark-icon id="by-value" value="-42" size="48"></quiltmark-icon>
  <quiltmark-icon id="by-text" text="Zoë" size="48"></quiltmark-icon>
  <quiltmark-icon id="by-email" email=" Jane.Doe@Example.com" size="48"></quiltmark-icon>
</div>
<script type="module">
  import { drawIcon } from './quiltmark/quiltmark.js';
  window.drawIcon = drawIcon;
  const inputs = [2147483647, -2147483648, 'name0', { email: 'ALICE@EXAMPLE.ORG' }];
  window.drawn = inputs.map((input) => {
    const canvas = document.createElement('canvas');
    document.getElementById('canvases').append(canvas);
    drawIcon(canvas, input, 48);
    return canvas;
  });
  window.pixelsOf = (canvas) => {
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let text = '';
    for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
    return [canvas.width, canvas.height, canvas.getBoundingClientRect().width, btoa(text)];
  };
  window.ready = true;
</script>
"""

# A page that loads the module under a Content-Security-Policy, and says how it went.
CSP_PAGE = """<!doctype html>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="{policy}">
<title>quiltmark</title>
<script type="module" src="csp.js"></script>
"""
CSP_SCRIPT = """import('./quiltmark/quiltmark.js').then(
  () => { window.outcome = 'loaded'; }, (error) => { window.outcome = error.message; });
"""
CSP_CASES = [
    ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'",
     r"^quiltmark: cannot fetch http://[^ ]+/quiltmark\.wasm \([^)]+\): the network failed, "
     r"or the page's Content-Security-Policy leaves it out of connect-src$"),
    ("default-src 'none'; script-src 'self'; connect-src 'self'",
     r"^quiltmark: cannot compile http://[^ ]+/quiltmark\.wasm \([^\n]+\): a page's "
     r"Content-Security-Policy needs 'wasm-unsafe-eval' in script-src$"),
    ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'", "^loaded$"),
]

# The command's option for each kind of input in the page.
CANVAS_INPUTS = [["2147483647"], ["--", "-2147483648"], ["--text", "name0"],
                 ["--email", "ALICE@EXAMPLE.ORG"]]
ELEMENT_INPUTS = {"by-value": ["--", "-42"], "by-text": ["--text", "Zoë"],
                  "by-email": ["--email", " Jane.Doe@Example.com"]}


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Page(unittest.TestCase):
    """The page served and a browser to open it, for the tests below."""
    arguments = ()

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="quiltmark-web-")
        shutil.copytree(PACKAGE, os.path.join(cls.folder, "quiltmark"))
        with open(os.path.join(cls.folder, "index.html"), "w", encoding="utf-8") as page:
            page.write(PAGE)
        for index, (policy, _) in enumerate(CSP_CASES):
            with open(os.path.join(cls.folder, f"csp{index}.html"), "w", encoding="utf-8") as page:
                page.write(CSP_PAGE.format(policy=policy))
        with open(os.path.join(cls.folder, "csp.js"), "w", encoding="utf-8") as script:
            script.write(CSP_SCRIPT)
        handler = functools.partial(QuietHandler, directory=cls.folder)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.url = f"http://127.0.0.1:{cls.server.server_address[1]}/index.html"
        cls.browser = HeadlessChromium(800, 600, cls.arguments)
        cls.driver = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.shutdown()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def tearDown(self):
        self.assertEqual(self.browser.console_errors(), [], "the console shows errors")

    def open_at(self, ratio):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 800, "height": 600, "deviceScaleFactor": ratio, "mobile": False})
        self.driver.get(self.url)
        from selenium.webdriver.support.ui import WebDriverWait
        WebDriverWait(self.driver, 10).until(lambda d: d.execute_script("return window.ready === true"))
        self.assertEqual(self.driver.execute_script("return devicePixelRatio"), ratio)

    def command_pixels(self, arguments, side):
        """The command's BMP of side x side pixels as red, green, blue, alpha."""
        with tempfile.TemporaryDirectory() as folder:
            name = os.path.join(folder, "picture.bmp")
            subprocess.run([RENDER, "-s", str(side), "-o", name, *arguments], check=True)
            with open(name, "rb") as file:
                bgra = file.read()[54:]
        rgba = bytearray(len(bgra))
        rgba[0::4], rgba[1::4], rgba[2::4], rgba[3::4] = bgra[2::4], bgra[1::4], bgra[0::4], bgra[3::4]
        return bytes(rgba)

    def check_canvas(self, canvas_script, arguments, ratio, what):
        width, height, css_width, data = self.driver.execute_script(
            f"return pixelsOf({canvas_script})")
        side = SIZE * ratio
        self.assertEqual((width, height, css_width), (side, side, SIZE), what)
        self.assertTrue(base64.b64decode(data) == self.command_pixels(arguments, side),
                        f"{what}: the canvas differs from the command's BMP")


class Browser(Page):
    def test_canvases_and_elements_equal_the_command_at_each_ratio(self):
        for ratio in (1, 2):
            self.open_at(ratio)
            for index, arguments in enumerate(CANVAS_INPUTS):
                self.check_canvas(f"drawn[{index}]", arguments, ratio, f"canvas {index} at {ratio}")
            for id_, arguments in ELEMENT_INPUTS.items():
                self.check_canvas(f"document.getElementById('{id_}').shadowRoot.querySelector('canvas')",
                                  arguments, ratio, f"<quiltmark-icon id={id_}> at {ratio}")

    def test_the_element_follows_its_attributes(self):
        self.open_at(2)
        element = "document.getElementById('by-value')"
        canvas = f"{element}.shadowRoot.querySelector('canvas')"
        self.driver.execute_script(f"{element}.setAttribute('value', '123456789')")
        self.check_canvas(canvas, ["123456789"], 2, "after a new value")
        self.driver.execute_script(f"{element}.removeAttribute('value');"
                                   f"{element}.setAttribute('text', '日本語')")
        self.check_canvas(canvas, ["--text", "日本語"], 2, "after a text in place of the value")
        global SIZE
        self.driver.execute_script(f"{element}.setAttribute('size', '20')")
        SIZE, old = 20, SIZE
        try:
            self.check_canvas(canvas, ["--text", "日本語"], 2, "after a new size")
        finally:
            SIZE = old

    def test_a_value_is_read_as_the_command_reads_it_and_a_bad_one_leaves_no_box(self):
        self.open_at(1)
        element = "document.getElementById('by-value')"
        canvas = f"{element}.shadowRoot.querySelector('canvas')"
        for value in ["$1F", "x1F", "-0x1F", "0X1f", "  42", "+7", "$FFFFFFFF", "-2147483648"]:
            self.driver.execute_script(f"{element}.setAttribute('value', arguments[0])", value)
            self.check_canvas(canvas, ["--", value], 1, f"value={value!r}")
        bad = [("value", "1e3", r'"1e3"'), ("value", "0b11", r'"0b11"'), ("value", "", r'""'),
               ("value", "1.5", r'"1.5"'), ("value", "42 ", r'"42 "'), ("value", "0x", r'"0x"'),
               ("value", "$123456789", r'"\$123456789"'), ("value", "2147483648", r'"2147483648"'),
               ("value", "4\n2", r'"4\\u000a2"'), ("value", "\ufeff1", r'"\\ufeff1"'),
               ("size", "1e2", r'"1e2"'), ("size", "0x40", r'"0x40"'), ("size", " 48", r'" 48"'),
               ("size", "0", r"not 0$")]
        for name, attribute, shown in bad:
            what = f"{name}={attribute!r}"
            self.driver.execute_script(f"{element}.setAttribute('value', '7');"
                                       f"{element}.setAttribute('size', '48')")
            self.check_canvas(canvas, ["7"], 1, f"before {what}")
            self.driver.execute_script(f"window.warnings = []; {element}.setAttribute(arguments[0], arguments[1])",
                                       name, attribute)
            width, height, box = self.driver.execute_script(
                f"const c = {canvas}; return [c.width, c.height, c.getBoundingClientRect().width]")
            self.assertEqual((width, height, box), (0, 0, 0), what)
            warnings = self.driver.execute_script("return window.warnings")
            self.assertEqual(len(warnings), 1, what)
            self.assertRegex(warnings[0], r"^quiltmark: [^\n]+$", what)
            self.assertRegex(warnings[0], shown, what)

    def test_a_content_security_policy_that_refuses_the_module_is_named(self):
        from selenium.webdriver.support.ui import WebDriverWait
        for index, (policy, outcome) in enumerate(CSP_CASES):
            self.driver.get(self.url.replace("index.html", f"csp{index}.html"))
            WebDriverWait(self.driver, 10).until(lambda d: d.execute_script("return window.outcome"))
            self.assertRegex(self.driver.execute_script("return window.outcome"), outcome, policy)
            # The browser tells of the refusal in the console, and of nothing else.
            for entry in self.browser.console_errors():
                self.assertIn("Content Security Policy", entry["message"], policy)


class StarvedBrowser(Page):
    """The same page in a browser whose WebAssembly cannot grow beyond its first 4 MiB: a
    picture too large fails, and the next ones are drawn."""
    arguments = ("--js-flags=--wasm-max-mem-pages=64",)

    def test_after_a_picture_too_large_the_next_ones_are_drawn(self):
        self.open_at(1)
        element = "document.getElementById('by-value')"
        canvas = f"{element}.shadowRoot.querySelector('canvas')"
        for side in (1024, 2048, 4096):
            self.driver.execute_script(f"window.warnings = []; {element}.setAttribute('size', '{side}')")
            self.assertEqual(self.driver.execute_script("return window.warnings"),
                             [f"quiltmark: no memory for a picture of {side} pixels"])
            self.assertEqual(self.driver.execute_script(f"return {canvas}.width"), 0)
            self.driver.execute_script(f"{element}.setAttribute('size', '48')")
            self.check_canvas(canvas, ["--", "-42"], 1, f"the element after {side} pixels")
            error = self.driver.execute_script(
                f"try {{ drawIcon(drawn[0], 2147483647, {side}); }} catch (e) {{ return e.message; }}")
            self.assertEqual(error, f"quiltmark: no memory for a picture of {side} pixels")
            self.driver.execute_script("drawIcon(drawn[0], 2147483647, 48)")
            self.check_canvas("drawn[0]", ["2147483647"], 1, f"a canvas after {side} pixels")


if __name__ == "__main__":
    if missing():
        print("browser_test.py: skipped, for want of " + ", ".join(missing()))
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
