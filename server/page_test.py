"""The page of quiltmark-serve in a real browser: headless Chromium through Selenium.

Usage: page_test.py QUILTMARK_SERVE [SCREENSHOT_FOLDER]

Types a name, a number and an address, checks the picture that appears, that the copied
URL fetches the picture's very bytes, that the page works by keyboard and fits a phone,
and that the browser's console shows no error. Exits 77 (skipped) when Chromium or its
driver is missing.
"""
import base64
import os
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testing"))
from headless_chromium import HeadlessChromium, missing  # noqa: E402
from serve_process import ServeProcess  # noqa: E402

SERVE = sys.argv[1]
SCREENSHOTS = sys.argv[2] if len(sys.argv) > 2 else None


def fetch(url):
    with urllib.request.urlopen(url, timeout=10) as response:
        return response.read()


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServeProcess(SERVE, "--threads", "2")
        cls.browser = HeadlessChromium(1280, 900)
        cls.driver = cls.browser.driver
        cls.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": cls.server.url, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.__exit__()

    def setUp(self):
        self.driver.set_window_size(1280, 900)
        self.driver.get(self.server.url + "/")

    def tearDown(self):
        self.assertEqual(self.browser.console_errors(), [], "the console shows errors")

    def element(self, id_):
        return self.driver.find_element("id", id_)

    def type_into(self, id_, text):
        field = self.element(id_)
        field.clear()
        field.send_keys(text)

    def wait_for_picture(self, side):
        from selenium.webdriver.support.ui import WebDriverWait
        WebDriverWait(self.driver, 10).until(lambda d: d.execute_script(
            "const p = document.getElementById('picture');"
            "return !p.hidden && p.complete && p.naturalWidth === arguments[0]"
            " && p.src.endsWith(arguments[1]);", side, "size=" + str(side)))

    def shown_bytes(self):
        """The bytes of the picture as the browser fetched them for the page."""
        encoded = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch(document.getElementById('picture').src).then(r => r.arrayBuffer()).then(b => {
              let s = ''; for (const x of new Uint8Array(b)) s += String.fromCharCode(x);
              done(btoa(s));
            });""")
        return base64.b64decode(encoded)

    def screenshot(self, name):
        if SCREENSHOTS:
            self.driver.save_screenshot(os.path.join(SCREENSHOTS, name + ".png"))

    def test_a_typed_name_shows_its_picture_and_the_copied_url_fetches_it(self):
        self.type_into("input", "Ada Lovelace")
        self.wait_for_picture(128)
        url = self.element("url").get_attribute("value")
        self.assertEqual(url, self.server.url + "/text/Ada%20Lovelace.png?size=128")
        self.assertEqual(self.element("reading").text, "Read as a text.")
        self.element("copy-url").click()
        copied = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "navigator.clipboard.readText().then(done, () => done(null));")
        self.assertEqual(self.element("copied").text, "URL copied.")
        if copied is not None:
            self.assertEqual(copied, url)
        self.assertEqual(fetch(url), self.shown_bytes())
        tag = self.element("tag").get_attribute("value")
        self.assertEqual(tag, f'<img src="{url}" width="128" height="128" alt="">')
        self.screenshot("desktop-name")

    def test_numbers_addresses_size_and_format_change_the_url(self):
        self.type_into("input", "0x1F")
        self.wait_for_picture(128)
        self.assertEqual(self.element("url").get_attribute("value"), self.server.url + "/31.png?size=128")
        self.driver.find_element("css selector", "input[name=format][value=svg]").click()
        self.type_into("size", "64")
        self.wait_for_picture(64)
        url = self.element("url").get_attribute("value")
        self.assertEqual(url, self.server.url + "/31.svg?size=64")
        self.assertEqual(fetch(url), fetch(self.server.url + "/0x1F.svg?size=64"))

        self.type_into("input", " Jane.Doe@Example.com")
        self.wait_for_picture(64)
        self.assertEqual(self.element("url").get_attribute("value"),
                         self.server.url + "/email/jane.doe@example.com.svg?size=64")

        # A size out of range asks for nothing and says why.
        self.type_into("size", "0")
        self.assertEqual(self.element("url").get_attribute("value"), "")
        self.assertFalse(self.element("copy-url").is_enabled())
        self.assertIn("1 to 1024", self.element("size-hint").text)
        self.assertFalse(self.element("picture").is_displayed())

    def test_everything_is_reached_by_keyboard(self):
        from selenium.webdriver.common.keys import Keys
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "input")
        self.driver.switch_to.active_element.send_keys("42")
        reached = []
        for _ in range(8):
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
            element = self.driver.switch_to.active_element
            reached.append(element.get_attribute("id") or element.get_attribute("value"))
        for id_ in ["kind", "size", "png", "url", "copy-url", "tag", "copy-tag"]:
            self.assertIn(id_, reached)
        self.wait_for_picture(128)
        # Space on the focused copy button copies.
        self.element("copy-tag").send_keys(Keys.SPACE)
        self.assertEqual(self.element("copied").text, "tag copied.")

    def test_the_page_fits_a_phone_and_uses_a_desktop(self):
        self.type_into("input", "ada@example.com")
        self.wait_for_picture(128)
        settings, picture = (self.driver.find_element("css selector", f"section[aria-label='{label}']").rect
                             for label in ("Picture settings", "Picture"))
        self.assertGreater(picture["x"], settings["x"] + settings["width"] - 1)  # side by side
        self.driver.set_window_size(390, 844)
        self.screenshot("phone")
        self.assertLessEqual(self.driver.execute_script(
            "return document.documentElement.scrollWidth - window.innerWidth"), 0)
        settings, picture = (self.driver.find_element("css selector", f"section[aria-label='{label}']").rect
                             for label in ("Picture settings", "Picture"))
        self.assertLess(picture["y"] + picture["height"], settings["y"] + 1)  # the picture above


if __name__ == "__main__":
    if missing():
        print("SKIPPED: the page test needs Chromium, its driver and Selenium; missing: " + ", ".join(missing()))
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
