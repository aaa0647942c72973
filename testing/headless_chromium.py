"""Headless Chromium driven by Selenium, for the tests that look at a page as a browser
shows it (web/test/browser_test.py, server/page_test.py): Debian's chromium and its
chromedriver, a profile of its own in a temporary folder, no sandbox where the tests run
as root (Chromium refuses to start there otherwise), and the console's messages kept so
that a test can see the page's errors."""

import os
import shutil
import tempfile

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"


def missing():
    """What this machine lacks to drive Chromium: a list of names, empty when nothing."""
    names = [path for path in (CHROMIUM, DRIVER) if not os.access(path, os.X_OK)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        names.append("python3-selenium")
    return names


class HeadlessChromium:
    """A running browser (driver) of the given window size, with more command-line
    arguments if given; quit() ends it and removes its profile."""

    def __init__(self, width, height, arguments=()):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        self.profile = tempfile.mkdtemp(prefix="quiltmark-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ["--headless", "--disable-gpu", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--disable-dev-shm-usage",
                         f"--window-size={width},{height}", f"--user-data-dir={self.profile}",
                         *arguments]:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        try:
            self.driver = webdriver.Chrome(service=Service(DRIVER), options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        self.driver.set_page_load_timeout(20)

    def console_errors(self):
        """The console's errors since the last call."""
        return [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]

    def quit(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)
