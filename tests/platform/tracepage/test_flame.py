"""The trace page's flame chart, zoom, ruler, range, Find's stepping, deep
links and the input lane, in headless Chromium, on pages written by the built
programs (the same fixtures as test_page.py).

    test_flame.py --ormend2 EXE --tavik EXE --source DIR [unittest arguments]
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_page  # noqa: E402
from test_page import PageTest, console_errors, page_with_data, write_page  # noqa: E402

ARGS = None


# Read in one script each: the timeline is drawn again as it zooms, and an
# element found in one call may be gone by the next.
BOX = """const b = document.querySelector('.lane-flame .fbox[data-row="' + arguments[0] + '"]');
if (!b) return null;
const r = b.getBoundingClientRect();
return {left: r.left, right: r.right, depth: +b.dataset.depth, cls: b.className, title: b.title};"""


def box(d, row):
    return d.execute_script(BOX, row)


def click_box(d, row, double=False):
    e = d.find_element(By.CSS_SELECTOR, f'.lane-flame .fbox[data-row="{row}"]')
    chain = ActionChains(d)
    (chain.double_click(e) if double else chain.click(e)).perform()


def under(inner, outer):
    """INNER stands under OUTER: within its extent, a row deeper."""
    return (inner['left'] >= outer['left'] - 0.5 and inner['right'] <= outer['right'] + 0.5
            and inner['depth'] > outer['depth'])


def ruler(d):
    return d.execute_script("return Array.from(document.querySelectorAll('.ruler .tick'), t => t.textContent)")


def trace_lines(exe, script, path):
    cmd = [exe, '--platform=offscreen', '--trace=' + path] + (['--script=' + script] if script else [])
    subprocess.run(cmd, check=True, capture_output=True, timeout=120)
    with open(path, encoding='latin-1') as f:
        return f.read().split('\n')[:-1]


class DemoFlame(PageTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.script = os.path.join(ARGS.source, 'docs', 'ormend2-demo.script')
        cls.page = write_page(ARGS.ormend2, cls.script, os.path.join(cls.tmp.name, 'ormend2.html'))
        cls.lines = trace_lines(ARGS.ormend2, cls.script, os.path.join(cls.tmp.name, 'ormend2.trace'))

    def setUp(self):
        self.browser.open(self.page)

    def row_of(self, pattern, start=0):
        """The 1-based line of the first trace line from START matching PATTERN."""
        for i in range(start, len(self.lines)):
            if re.search(pattern, self.lines[i]):
                return i + 1
        raise AssertionError('no line ' + pattern)

    def test_the_nested_dispatches_stand_under_the_paints_they_interrupt(self):
        first_paint = self.row_of(r'^  > WM_PAINT')                      # sent by UpdateWindow
        nested = self.row_of(r'^      > WM_PAINT', first_paint)           # from the drawing's inner loop
        move = self.row_of(r'> WM_MOUSEMOVE')
        big = self.row_of(r'^  > WM_PAINT', nested + 1)                   # the main loop's, the big paint's
        # Fit the first paint: the nested one, a few rows wide, is a box of its own.
        click_box(self.d, first_paint, double=True)
        WebDriverWait(self.d, 10).until(lambda d: box(d, nested) is not None)
        time.sleep(0.1)  # the view's frame drawn
        outer, inner = box(self.d, first_paint), box(self.d, nested)
        self.assertIn('fbox-sent', outer['cls'])
        self.assertIn('fbox-nested', inner['cls'])
        self.assertTrue(under(inner, outer), (inner, outer))
        self.assertIn('nested, from the inner loop', inner['title'])
        self.assertIn('sent, from inside a call', outer['title'])
        self.d.find_element(By.TAG_NAME, 'body').send_keys('0')
        WebDriverWait(self.d, 10).until(lambda d: box(d, move) is not None and box(d, big) is not None)
        time.sleep(0.1)
        self.assertTrue(under(box(self.d, move), box(self.d, big)))
        self.assertIn('fbox-main', box(self.d, big)['cls'])
        self.assertIn('fbox-nested', box(self.d, move)['cls'])
        # A click on a box selects its row in the tree.
        click_box(self.d, big)
        self.assertEqual(self.selected_row().find_element(By.CSS_SELECTOR, '.seq').text, f'{big:,}')
        self.assertEqual(console_errors(self.browser), [])

    def test_keys_and_the_wheel_zoom_and_the_ruler_follows(self):
        whole = ruler(self.d)
        self.assertTrue(whole)
        body = self.d.find_element(By.TAG_NAME, 'body')
        for _ in range(6):
            body.send_keys('+')
        WebDriverWait(self.d, 10).until(lambda d: ruler(d) != whole)
        zoomed = ruler(self.d)
        step = lambda ticks: int(ticks[1].replace(',', '')) - int(ticks[0].replace(',', ''))
        self.assertLess(step(zoomed), step(whole))
        body.send_keys(Keys.ARROW_RIGHT)
        WebDriverWait(self.d, 10).until(lambda d: ruler(d) != zoomed)
        body.send_keys('0')
        WebDriverWait(self.d, 10).until(lambda d: ruler(d) == whole)
        track = self.d.find_element(By.CSS_SELECTOR, '.lane-flame .track')
        ActionChains(self.d).scroll_from_origin(ScrollOrigin.from_element(track), 0, -600).perform()
        WebDriverWait(self.d, 10).until(lambda d: ruler(d) != whole)
        self.assertLess(step(ruler(self.d)), step(whole))

    def test_a_range_on_the_ruler_counts_what_it_holds(self):
        track = self.d.find_element(By.CSS_SELECTOR, '.ruler .track')
        w = track.size['width']
        ActionChains(self.d).move_to_element_with_offset(track, int(-w * 0.40), 0).click_and_hold() \
            .move_by_offset(int(w * 0.3), 0).release().perform()
        info = self.d.find_element(By.ID, 'range-info').text
        m = re.match(r'rows ([\d,]+)\u2013([\d,]+) \u00b7', info)
        self.assertTrue(m, info)
        a, b = (int(g.replace(',', '')) for g in m.groups())
        inside = self.lines[a - 1:b]
        messages = collections.Counter(re.match(r' *> (\w+)', l).group(1) for l in inside if re.match(r' *> ', l))
        calls = collections.Counter(re.match(r' *(\w+)\(', l).group(1) for l in inside if re.match(r' *\w+\(', l))
        self.assertIn(f'{sum(messages.values()):,} message', info)
        self.assertIn(f'{sum(calls.values()):,} call', info)
        top = calls.most_common(1)[0]
        self.assertIn(f'{top[0]} {top[1]:,}', info)
        # the range is in the address, and the link opens it again
        self.assertIn(f'#rows={a}-{b}', self.d.current_url)

    def test_find_steps_through_its_hits_on_the_timeline(self):
        box_ = self.d.find_element(By.ID, 'search')
        box_.send_keys('WM_PAINT(27')
        box_.send_keys(Keys.ENTER)
        hits = WebDriverWait(self.d, 10).until(lambda d: d.find_elements(By.CSS_SELECTOR, '.lane-hits .hit-mark'))
        want = [i + 1 for i, l in enumerate(self.lines) if 'WM_PAINT(27' in l]
        self.assertEqual(len(hits), len(set(int(h.get_attribute('data-row')) for h in hits)))
        step = self.d.find_element(By.ID, 'hit-step')
        seen = []
        for _ in range(3):
            box_.send_keys(Keys.ENTER)
            seen.append(step.text)
            cur = self.d.find_element(By.CSS_SELECTOR, '.lane-hits .hit-mark.current')
            self.assertEqual(self.selected_row().find_element(By.CSS_SELECTOR, '.seq').text,
                             f'{int(cur.get_attribute("data-row")):,}')
        self.assertEqual(seen, [f'hit {k} of {len(want)}' for k in (1, 2, 3)])
        box_.send_keys(Keys.SHIFT, Keys.ENTER)
        self.assertEqual(step.text, f'hit 2 of {len(want)}')
        self.assertEqual(self.selected_row().find_element(By.CSS_SELECTOR, '.seq').text, f'{want[1]:,}')

    def test_a_deep_link_opens_at_its_row(self):
        nested = self.row_of(r'^      > WM_PAINT')
        self.browser.open(self.page + f'#row={nested}')
        self.assertEqual(self.selected_row().find_element(By.CSS_SELECTOR, '.seq').text, f'{nested:,}')
        self.d.find_element(By.ID, 'link').click()
        self.assertTrue(self.d.find_element(By.ID, 'link-out').get_attribute('value').endswith(f'#row={nested}'))

    def test_the_counts_table_counts_every_message_by_level(self):
        self.d.find_element(By.CSS_SELECTOR, '#counts-box summary').click()
        rows = {r.find_elements(By.TAG_NAME, 'td')[0].text: [c.text for c in r.find_elements(By.TAG_NAME, 'td')]
                for r in self.d.find_elements(By.CSS_SELECTOR, 'table.counts tr.count-message')}
        paints = sum(1 for l in self.lines if re.match(r' *> WM_PAINT', l))
        self.assertEqual(rows['WM_PAINT'][2], f'{paints:,}')
        # the big paint's taken by the main loop, the repaint's nested in the first drawing, UpdateWindow's sent
        self.assertEqual(rows['WM_PAINT'][3:], ['1', '1', '1'])
        calls = {r.find_elements(By.TAG_NAME, 'td')[0].text: r.find_elements(By.TAG_NAME, 'td')[2].text
                 for r in self.d.find_elements(By.CSS_SELECTOR, 'table.counts tr.count-call')}
        self.assertEqual(calls['LineTo'], f'{sum(1 for l in self.lines if l.lstrip().startswith("LineTo(")):,}')


class HostileFlame(PageTest):
    """Hostile text in the new places stays text."""

    def test_names_and_inputs_stay_text(self):
        small = write_page(ARGS.tavik, None, self.path('small.html'))
        evil = '<img src=x onerror=window.pwned=1>'
        rows = [[1, 0, 'DispatchMessage({27, WM_PAINT})', 0], [2, 1, '> ' + evil + '(27, 0, 0)', 0],
                [3, 2, evil + '(1) = 1', 0], [4, 1, '< 0', 0]]
        data = {'format': 1, 'program': {'name': evil, 'module': 'X', 'description': evil},
                'driver': 'offscreen', 'clock': 'virtual', 'lines': 4, 'script': [], 'rows': rows, 'marks': [],
                'inputs': [{'row': 2, 't': 0, 'kind': evil, 'hwnd': 27, 'v': [1, 2], 'msg': evil, 'wParam': 0,
                            'lParam': 0, 'none': evil}],
                'frames': [], 'screenshot': None}
        self.browser.open(page_with_data(small, data, self.path('hostile.html')))
        self.d.find_element(By.CSS_SELECTOR, '#counts-box summary').click()
        self.d.find_element(By.ID, 'export').click()
        self.assertIsNone(self.js('return window.pwned'))
        self.assertEqual(self.d.find_elements(By.CSS_SELECTOR, 'img[src=x]'), [])
        titles = ' '.join(b.get_attribute('title') for b in self.d.find_elements(By.CSS_SELECTOR, '.fbox'))
        self.assertIn(evil, titles)
        self.assertIn(evil, self.d.find_element(By.ID, 'summary').text)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--ormend2', required=True)
    parser.add_argument('--tavik', required=True)
    parser.add_argument('--source', required=True)
    ARGS, rest = parser.parse_known_args()
    test_page.ARGS = ARGS
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
