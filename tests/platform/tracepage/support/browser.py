"""Headless Chromium driven through chromedriver, for the trace page tests.

The browser is Debian's: CHROMIUM and CHROMEDRIVER in the environment name
other binaries; otherwise chromium and chromedriver are looked up on PATH.
Each browser gets a fresh profile directory that goes with it.
"""
import os
import shutil
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

HEADLESS_FLAGS = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
]


def find_tool(env, name):
    path = os.environ.get(env) or shutil.which(name)
    if not path:
        raise RuntimeError(f'{name} not found (set {env} or put it on PATH); the set-up script installs it')
    return path


class Browser:
    def __init__(self, width=1400, height=1000):
        self.profile = tempfile.mkdtemp(prefix='tracepage-profile-')
        opts = webdriver.ChromeOptions()
        opts.binary_location = find_tool('CHROMIUM', 'chromium')
        for flag in HEADLESS_FLAGS:
            opts.add_argument(flag)
        opts.add_argument(f'--user-data-dir={self.profile}')
        opts.add_argument(f'--window-size={width},{height}')
        if os.geteuid() == 0:
            # Chromium refuses to start its sandbox as root.
            opts.add_argument('--no-sandbox')
        opts.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        service = Service(executable_path=find_tool('CHROMEDRIVER', 'chromedriver'))
        self.driver = webdriver.Chrome(service=service, options=opts)

    def open(self, path):
        """Open a page file and wait until the view has been built."""
        self.driver.get('file://' + os.path.abspath(path))
        self.wait_ready()

    def wait_ready(self, seconds=60):
        from selenium.webdriver.support.ui import WebDriverWait
        WebDriverWait(self.driver, seconds).until(
            lambda d: d.execute_script('return document.body && document.body.dataset.ready === "1"'))

    def console(self):
        return self.driver.get_log('browser')

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
