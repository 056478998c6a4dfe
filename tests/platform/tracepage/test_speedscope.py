"""The trace's JSON (--trace-json) in another tool: speedscope's own built
viewer, from the package that scripts/install-speedscope.sh installs, served
on a loopback port and driven in headless Chromium. What it made of the file
is read back through its own Export.

    test_speedscope.py --ormend2 EXE --source DIR [unittest arguments]
"""
import argparse
import functools
import glob
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'support'))
from browser import Browser  # noqa: E402

ARGS = None
VIEWER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'support', 'speedscope', 'node_modules',
                      'speedscope', 'dist', 'release')


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Server:
    """The viewer's files and the run's JSON, on 127.0.0.1 only."""

    def __init__(self, root):
        handler = functools.partial(QuietHandler, directory=root)
        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.url = 'http://127.0.0.1:%d/' % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def stacks(exported, name_prefix):
    """For each open of a frame whose name starts with name_prefix, the
    names of the frames open at that moment, outermost first (speedscope's
    evented profile: O and C events on frame indices)."""
    frames = [f['name'] for f in exported['shared']['frames']]
    profile = exported['profiles'][exported.get('activeProfileIndex') or 0]
    stack, found = [], []
    for e in profile['events']:
        if e['type'] == 'O':
            stack.append(frames[e['frame']])
            if stack[-1].startswith(name_prefix):
                found.append(list(stack))
        else:
            stack.pop()
    return found


class DemoInSpeedscope(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(os.path.join(VIEWER, 'index.html')):
            raise AssertionError('speedscope is not installed: run scripts/install-speedscope.sh')
        cls.tmp = tempfile.TemporaryDirectory(prefix='tracejson-')
        # The viewer is copied beside the run's JSON, so that one server serves both.
        cls.root = os.path.join(cls.tmp.name, 'site')
        shutil.copytree(VIEWER, cls.root)
        script = os.path.join(ARGS.source, 'docs', 'ormend2-demo.script')
        cmd = [ARGS.ormend2, '--platform=offscreen', '--script=' + script,
               '--trace-json=' + os.path.join(cls.root, 'demo.json')]
        done = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            raise AssertionError(f'{cmd} ended with {done.returncode}: {done.stderr}')
        with open(os.path.join(cls.root, 'demo.json'), encoding='utf-8') as f:
            cls.trace = json.load(f)
        cls.server = Server(cls.root)
        cls.downloads = os.path.join(cls.tmp.name, 'downloads')
        os.mkdir(cls.downloads)
        cls.browser = Browser()
        cls.d = cls.browser.driver
        cls.d.execute_cdp_cmd('Page.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': cls.downloads})
        cls.d.get(cls.server.url + 'index.html#profileURL=' + cls.server.url + 'demo.json')
        WebDriverWait(cls.d, 60).until(lambda d: 'instance' in d.find_element(By.TAG_NAME, 'body').text)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()
        cls.tmp.cleanup()

    def exported(self):
        """The profile as speedscope read it, through its Export button."""
        for old in glob.glob(os.path.join(self.downloads, '*')):
            os.remove(old)
        self.d.find_element(By.XPATH, "//*[contains(text(), 'Export')]").click()
        deadline = time.time() + 30
        while time.time() < deadline:
            done = [p for p in glob.glob(os.path.join(self.downloads, '*.json'))]
            if done:
                time.sleep(0.2)  # the file is renamed into place when written
                with open(done[0], encoding='utf-8') as f:
                    return json.load(f)
            time.sleep(0.1)
        raise AssertionError('speedscope exported nothing')

    def test_the_flame_graph_has_the_nested_dispatch(self):
        paints = stacks(self.exported(), 'WM_PAINT')
        names = [[frame.split(' ')[0] for frame in s] for s in paints]
        # The repaint that stops the first drawing: dispatched by the inner
        # loop from inside the WM_PAINT that UpdateWindow sent.
        self.assertIn(['UpdateWindow', 'WM_PAINT', 'DispatchMessage', 'WM_PAINT'], names)
        # The rubber line: a WM_MOUSEMOVE dispatched inside the big paint.
        moves = [[frame.split(' ')[0] for frame in s] for s in stacks(self.exported(), 'WM_MOUSEMOVE')]
        self.assertIn(['DispatchMessage', 'WM_PAINT', 'DispatchMessage', 'WM_MOUSEMOVE'], moves)

    def test_a_box_of_the_chart_names_its_call_and_arguments(self):
        # The first paint's box, a row below the top (the chart draws each
        # depth a row of 20 pixels under its ruler), at its middle in time.
        events = [e for e in self.trace['traceEvents'] if e['ph'] == 'X']
        start = min(e['ts'] for e in events)
        end = max(e['ts'] + e['dur'] for e in events)
        paint = min((e for e in events if e['name'] == 'WM_PAINT'), key=lambda e: e['ts'])
        chart = self.d.find_elements(By.TAG_NAME, 'canvas')[-1]
        width = chart.rect['width']
        x = (paint['ts'] + paint['dur'] / 2 - start) / (end - start) * width
        y = 20 + 20 * 1 + 10
        ActionChains(self.d).move_to_element_with_offset(chart, int(x - width / 2),
                                                         int(y - chart.rect['height'] / 2)).perform()
        WebDriverWait(self.d, 10).until(lambda d: '"line":%d' % paint['args']['line'] in d.find_element(By.TAG_NAME, 'body').text)
        body = self.d.find_element(By.TAG_NAME, 'body').text
        self.assertIn('WM_PAINT {"line":%d,"args":"27, 0, 0"' % paint['args']['line'], body)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--ormend2', required=True)
    parser.add_argument('--source', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
