"""The trace page in a real browser: pages written by the built programs (and
pages whose run data a test writes itself, in a page the program wrote), opened
from disk in headless Chromium.

    test_page.py --ormend2 EXE --tavik EXE --source DIR [unittest arguments]
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'support'))
from browser import Browser  # noqa: E402

ARGS = None


def write_page(exe, script, page, *extra):
    """Runs a program offscreen with a script and returns its trace page's path."""
    cmd = [exe, '--platform=offscreen', '--trace-page=' + page]
    if script:
        cmd.append('--script=' + script)
    cmd += list(extra)
    done = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    if done.returncode != 0 or not os.path.exists(page):
        raise AssertionError(f'{cmd} ended with {done.returncode}: {done.stderr}')
    return page


RUN_DATA = re.compile(r'(<script type="application/json" id="run-data">)(.*?)(</script>)', re.S)


def escape_json(data):
    """JSON as the page carries it: nothing in it can end the script element."""
    text = json.dumps(data, ensure_ascii=False)
    for c in '<>&\u2028\u2029':
        text = text.replace(c, '\\u%04x' % ord(c))
    return text


def page_with_data(template_page, data, out):
    """A copy of a written page with other run data in it."""
    with open(template_page, encoding='utf-8') as f:
        html = f.read()
    html, n = RUN_DATA.subn(lambda m: m.group(1) + escape_json(data) + m.group(3), html, count=1)
    if n != 1:
        raise AssertionError('no run-data element in ' + template_page)
    with open(out, 'w', encoding='utf-8') as f:
        f.write(html)
    return out


def console_errors(browser):
    return [e for e in browser.console() if e.get('level') in ('SEVERE', 'WARNING')]


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix='tracepage-')
        cls.browser = Browser()
        cls.d = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def js(self, code, *args):
        return self.d.execute_script(code, *args)

    def texts(self, selector):
        return [e.text for e in self.d.find_elements(By.CSS_SELECTOR, selector)]

    def selected_row(self):
        rows = self.d.find_elements(By.CSS_SELECTOR, '#tree .row.selected')
        self.assertEqual(len(rows), 1, 'one selected row in view')
        return rows[0]

    def search(self, query):
        box = self.d.find_element(By.ID, 'search')
        box.clear()
        box.send_keys(query)
        self.d.find_element(By.CSS_SELECTOR, '#search-form button').click()
        return self.d.find_elements(By.CSS_SELECTOR, '#hits .hit')


class OrmendDemo(PageTest):
    """The docs' demo: a drawing stopped by a repaint, the big paint, a rubber line."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        script = os.path.join(ARGS.source, 'docs', 'ormend2-demo.script')
        cls.page = write_page(ARGS.ormend2, script, os.path.join(cls.tmp.name, 'ormend2.html'))

    def setUp(self):
        self.browser.open(self.page)

    def bands(self):
        return self.d.find_elements(By.CSS_SELECTOR, '.lane-paint .mark.band')

    def test_timeline_tells_the_paints_apart_and_how_they_ended(self):
        bands = self.bands()
        self.assertEqual(len(bands), 3, [b.get_attribute('title') for b in bands])
        kinds = [set(b.get_attribute('class').split()) & {'ordinary', 'big', 'stopped', 'ended'} for b in bands]
        self.assertEqual(kinds, [{'ordinary', 'stopped'}, {'ordinary', 'ended'}, {'big', 'ended'}])
        first, second, big = bands
        self.assertIn('drew nothing', second.get_attribute('title'))
        self.assertIn('stopped by WM_PAINT at triangle 5,000', first.get_attribute('title'))
        self.assertIn('4,999 of 29,524 triangles', first.get_attribute('title'))
        self.assertIn('went to its end', big.get_attribute('title'))
        self.assertIn('29,524 of 29,524 triangles', big.get_attribute('title'))
        # the bands themselves say it, not only their tooltips
        self.assertIn('stopped by WM_PAINT at triangle 5,000', first.get_attribute('textContent'))
        self.assertIn('to its end', big.get_attribute('textContent'))

    def test_captions_and_stopwatch_readings(self):
        captions = self.texts('.lane-caption .mark.kind-caption')
        readings = self.texts('.lane-caption .mark.kind-stopwatch')
        self.assertEqual(captions, ['\u201cvessik: Piirret\u00e4\u00e4n...\u201d'] * 2)
        self.assertEqual(len(readings), 2)
        for r in readings:
            self.assertRegex(r, r'^\u201cvessik: \d+\.\d\d s\.\u201d$')

    def test_rubber_line_at_the_nested_level(self):
        mouse = self.d.find_elements(By.CSS_SELECTOR, '.lane-mouse .mark')
        self.assertEqual([m.text for m in mouse], ['down', 'move'])
        for m in mouse:
            self.assertIn('nested', m.get_attribute('class'))
        summary = self.texts('#summary li')
        self.assertIn('Mouse button down (WM_LBUTTONDOWN) at 560, 20, dispatched at the nested level, '
                      'inside the big paint at triangle 4,000', ' '.join(summary))
        self.assertIn('Script line 4 ran: at PeekMessage 9000: mouse-down 560 20', ' '.join(summary))

    def test_summary_reads_the_run_in_order(self):
        summary = self.texts('#summary li')
        paints = [s for s in summary if 'paint' in s and ('drew' in s or 'ran' in s)]
        self.assertEqual(len(paints), 3, summary)
        self.assertIn('stopped by WM_PAINT at triangle 5,000', paints[0])
        self.assertIn('The big paint', paints[2])
        self.assertIn('went to its end', paints[2])
        self.assertIn('The quit message was posted', summary[-1])

    def test_a_folded_run_opens_on_demand(self):
        self.bands()[0].click()   # the first drawing's triangles are a folded run
        fold = self.d.find_elements(By.CSS_SELECTOR, '#tree .row.fold')
        self.assertTrue(fold, 'a folded run in view')
        title = fold[0].text
        m = re.search(r'([\d,]+) \u00d7 (.*) \(rows ([\d,]+)\u2013([\d,]+)\)', title)
        self.assertTrue(m, title)
        self.assertIn('LineTo \u00d73', m.group(2))
        first = m.group(3)
        self.assertEqual(self.texts('#tree .row.unfolded'), [])
        fold[0].click()
        opened = self.d.find_elements(By.CSS_SELECTOR, '#tree .row.unfolded')
        self.assertTrue(opened)
        self.assertEqual(opened[0].find_element(By.CSS_SELECTOR, '.seq').text, first)
        self.assertRegex(' '.join(r.text for r in opened), r'MoveTo\(\d+, \d+, \d+\) = \{\d+, \d+\}')
        # only the rows in view exist
        self.assertLess(len(self.d.find_elements(By.CSS_SELECTOR, '#tree .row')), 200)

    def test_clicking_a_band_opens_the_tree_there(self):
        tree = self.d.find_element(By.ID, 'tree')
        before = tree.get_property('scrollTop')
        big = self.bands()[2]
        big.click()
        row = self.selected_row()
        self.assertEqual(row.find_element(By.CSS_SELECTOR, '.seq').text,
                         '{:,}'.format(int(big.get_attribute('data-row'))))
        self.assertNotEqual(tree.get_property('scrollTop'), before)
        self.assertIn('active', big.get_attribute('class'))
        # the selected row's place on the timeline
        cursor = self.d.find_element(By.CSS_SELECTOR, '#timeline .cursor')
        self.assertTrue(cursor.is_displayed())
        self.assertLess(abs(cursor.location['x'] - big.location['x']), 4)

    def test_a_row_inside_a_folded_run_is_reached_from_its_mark(self):
        mark = self.d.find_element(By.CSS_SELECTOR, '.lane-script .mark')   # inside the first drawing
        mark.click()
        row = self.selected_row()
        self.assertIn('# script line 3: at PeekMessage 5000: invalidate', row.text)

    def test_keys_walk_the_tree(self):
        self.bands()[0].click()                      # row 45, BeginPaint
        tree = self.d.find_element(By.ID, 'tree')
        tree.send_keys(Keys.ARROW_DOWN)
        self.assertEqual(self.selected_row().find_element(By.CSS_SELECTOR, '.seq').text, '46')
        tree.send_keys(Keys.ARROW_UP, Keys.ENTER)     # BeginPaint's children closed
        seqs = [r.split('\n')[0] for r in self.texts('#tree .row')]
        self.assertEqual(seqs[seqs.index('45') + 1], '49')   # its result line, '= 28'

    def test_search_finds_the_nested_wm_paint(self):
        hits = self.search('WM_PAINT')
        nested = [h.text for h in hits if h.text.endswith('> WM_PAINT(27, 0, 0)') and 'level 3' in h.text]
        self.assertEqual(len(nested), 1, [h.text for h in hits])
        target = [h for h in hits if h.text == nested[0]][0]
        target.find_element(By.TAG_NAME, 'button').click()
        self.assertIn('> WM_PAINT(27, 0, 0)', self.selected_row().text)

    def test_search_reaches_into_folded_runs(self):
        hits = self.search('LineTo(28, 184, 200)')
        self.assertRegex(self.d.find_element(By.ID, 'hit-count').text, r'^\d+ lines?')
        self.assertIn('LineTo(28, 184, 200) = 1', hits[0].text)
        # the hit lies inside a folded run: going there opens it
        hits[0].find_element(By.TAG_NAME, 'button').click()
        self.assertIn('unfolded', self.selected_row().get_attribute('class'))
        self.assertIn('LineTo(28, 184, 200) = 1', self.selected_row().text)

    def test_filter_by_name_and_window(self):
        name = self.d.find_element(By.ID, 'filter-name')
        name.send_keys('SetWindowText')
        self.d.find_element(By.CSS_SELECTOR, '#filter-form button[type=submit]').click()
        rows = self.texts('#tree .row')
        self.assertEqual(len(rows), 4, rows)
        self.assertTrue(all('SetWindowText(27, ' in r for r in rows), rows)
        self.d.find_element(By.ID, 'filter-hwnd').send_keys('99')
        self.d.find_element(By.CSS_SELECTOR, '#filter-form button[type=submit]').click()
        self.assertEqual(self.texts('#tree .row'), [])
        name.clear()
        name.send_keys('WM_PAINT DispatchMessage')
        hwnd = self.d.find_element(By.ID, 'filter-hwnd')
        hwnd.clear()
        hwnd.send_keys('27')
        self.d.find_element(By.CSS_SELECTOR, '#filter-form button[type=submit]').click()
        rows = [r.split('\n', 1)[1] for r in self.texts('#tree .row')]
        self.assertEqual([r for r in rows if r.startswith('> WM_PAINT')], ['> WM_PAINT(27, 0, 0)'] * 3, rows)
        self.assertTrue(any(r.startswith('DispatchMessage({27, WM_LBUTTONDOWN') for r in rows), rows)
        self.d.find_element(By.ID, 'filter-clear').click()
        self.assertGreater(len(self.texts('#tree .row')), 4)

    def test_pictures_at_their_moments(self):
        self.assertTrue(self.d.find_element(By.CSS_SELECTOR, 'figure.screenshot img').get_attribute('src')
                        .startswith('data:image/png;base64,'))
        thumbs = self.d.find_elements(By.CSS_SELECTOR, '.lane-frames .mark.frame')
        titles = [t.get_attribute('title') for t in thumbs]
        # the end of each of the three paints and each of the four caption changes
        self.assertEqual(sum('end of a paint' in t for t in titles), 3, titles)
        self.assertEqual(sum('caption change' in t for t in titles), 4, titles)
        lefts = [t.location['x'] for t in thumbs]
        self.assertEqual(lefts, sorted(lefts), 'in the order of their moments')
        stopped = [t for t in thumbs if 'end of a paint' in t.get_attribute('title')][0]
        stopped.click()
        large = self.d.find_element(By.ID, 'large')
        self.assertTrue(large.is_displayed())
        self.assertIn('at the end of a paint', large.text)
        self.assertEqual(len(large.find_elements(By.TAG_NAME, 'img')), 1)
        row = stopped.get_attribute('data-row')
        large.click()
        self.assertFalse(large.is_displayed())
        self.assertEqual(self.selected_row().find_element(By.CSS_SELECTOR, '.seq').text, '{:,}'.format(int(row)))
        self.assertIn('EndPaint', self.selected_row().text)

    def test_nothing_went_wrong_in_the_console(self):
        self.assertEqual(console_errors(self.browser), [])


class TavikDemo(PageTest):
    """tavik's demo: the repaint lists the five formats placed before it started."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        script = os.path.join(ARGS.source, 'docs', 'tavik-demo.script')
        cls.page = write_page(ARGS.tavik, script, os.path.join(cls.tmp.name, 'tavik.html'))

    def test_repaints_list_their_formats(self):
        self.browser.open(self.page)
        repaints = self.d.find_elements(By.CSS_SELECTOR, '.lane-paint .mark.kind-repaint')
        self.assertEqual(len(repaints), 1)
        self.assertIn('5 formats', repaints[0].text)
        summary = ' '.join(self.texts('#summary li'))
        self.assertRegex(summary, r'A repaint listed 5 formats: 1 CF_TEXT, 7 CF_OEMTEXT, 49152 Link, '
                                  r'129 CF_DSPTEXT, 512\b')
        self.assertRegex(summary, r'Clipboard: OpenClipboard.*GetClipboardData \u00d75.*CloseClipboard')
        # tavik does not poll: its paint is not a drawing that stopped or drew nothing
        self.assertIn('A paint (WM_PAINT, BeginPaint) at level 1 drew the listing', summary)
        self.assertNotIn('drew nothing', summary)
        self.assertEqual(console_errors(self.browser), [])


class Hostile(PageTest):
    """Markup, quotes, NUL and bytes that are not UTF-8 show as text; nothing of theirs runs."""

    PAYLOAD = '"q" </script><script>window.pwned=10</script><img src=x onerror="window.pwned=11">'

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # the shared hostile script, and a line of raw bytes that are not UTF-8
        with open(os.path.join(ARGS.source, 'tests', 'platform', 'tracepage', 'support', 'hostile.script'), 'rb') as f:
            text = f.read()
        script = os.path.join(cls.tmp.name, 'hostile.script')
        with open(script, 'wb') as f:
            f.write(text + b'at start: clipboard-add name:raw\xe9\x9d\x85 "raw bytes \xff\xfe"\n')
        cls.page = write_page(ARGS.tavik, script, os.path.join(cls.tmp.name, 'hostile.html'))

    def assert_nothing_ran(self):
        self.assertIsNone(self.js('return window.pwned === undefined ? null : window.pwned'))
        self.assertEqual(self.js('return window.planted'), 'by the test')
        for src in self.js('return Array.from(document.images, function (i) { return i.getAttribute("src"); })'):
            self.assertTrue(src.startswith('data:image/png;base64,'), src)
        self.assertEqual(self.js('return document.scripts.length'), 2)
        self.assertEqual(console_errors(self.browser), [])

    def open_and_plant(self, page):
        self.browser.open(page)
        self.js('window.planted = "by the test"')

    def test_a_run_with_hostile_clipboard_shows_it_as_text(self):
        self.open_and_plant(self.page)
        summary = ' '.join(self.texts('#summary li'))
        self.assertIn('</script><script>window.pwned=2</script>', summary)
        self.assertIn('49153 \u2026&amp;"q\'\ufffd', summary)   # Windows-1252 0x85 and an undefined 0x9d
        # the raw bytes of the script's last line, decoded as Windows-1252
        self.assertIn('49154 raw\u00e9\ufffd\u2026', summary)
        self.assertIn('at start: clipboard-add name:raw\u00e9\ufffd\u2026 "raw bytes \u00ff\u00fe"', self.texts('#script li'))
        hits = self.search('onerror=window.pwned=1>')
        self.assertTrue(hits)
        self.assertRegex(' '.join(h.text for h in hits),
                         re.escape('TextOut(') + r'\d+' + re.escape(', 150, 20, "\\"quoted\\" </script><img src=x onerror=window.pwned=1> ", 53)'))
        # NUL and the bytes that are not UTF-8 stay the trace's escapes
        hits = ' '.join(h.text for h in self.search('hex:3C2F'))
        self.assertIn('name:\\x85&amp;"q\'\\x9d hex:3C2F7363726970743E00FF', hits)
        hits = ' '.join(h.text for h in self.search('"</script>\\x00\\xff\\x00'))
        self.assertRegex(hits, r'TextOut\(\d+, 150, 60, "</script>')
        self.assert_nothing_ran()

    def hostile_data(self, template):
        with open(template, encoding='utf-8') as f:
            html = f.read()
        data = json.loads(RUN_DATA.search(html).group(2))
        p = self.PAYLOAD
        data['program']['description'] = p
        data['script'] = [{'line': 1, 'text': p + '\ufffd\\x00'}]
        data['rows'].append([data['lines'] + 1, 0, 'SetWindowText(27, "' + p + '\\x00\\xff")', 0])
        data['rows'].append({'seq': data['lines'] + 2, 'last': data['lines'] + 7, 'd': 0, 'n': 3, 'w': 1,
                             'unit': [p + ' {0} {{x}}', '  ' + p], 'vals': [1, 2, 3], 't': [0, 0]})
        data['lines'] += 7
        row = data['rows'][-2][0]
        data['marks'] = [
            {'kind': 'caption', 'row': row, 't': 0, 'd': 0, 'text': p + '\ufffd', 'label': p},
            {'kind': 'stopwatch', 'row': row, 't': 0, 'd': 0, 'text': p, 'label': p},
            {'kind': 'repaint', 'row': row, 'end': row, 't': 0, 'd': 0, 'formats': [p, '49152 ' + p], 'label': p},
            {'kind': 'clipboard', 'row': row, 't': 0, 'd': 0, 'op': p, 'ok': False, 'label': p},
            {'kind': 'script', 'row': row, 't': 0, 'd': 0, 'line': 1, 'text': p, 'label': p},
            {'kind': p, 'row': row, 't': 0, 'd': 0, 'label': p},
        ]
        png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC'
        data['frames'] = [
            {'row': row, 'why': 'caption', 'png': png},
            {'row': row, 'why': p, 'png': 'javascript:window.pwned=20'},
            {'row': row, 'why': 'paint', 'png': 'data:image/svg+xml,<svg onload="window.pwned=21"/>'},
            {'row': row, 'why': 'paint', 'png': 'data:image/png;base64,x" onerror="window.pwned=22'},
        ]
        data['screenshot'] = 'data:text/html,<script>window.pwned=23</script>'
        return data

    def test_hostile_run_data_in_every_field_stays_text(self):
        page = page_with_data(self.page, self.hostile_data(self.page), self.path('crafted.html'))
        self.open_and_plant(page)
        p = self.PAYLOAD
        self.assertEqual(self.d.find_element(By.ID, 'description').text, p)
        self.assertEqual(self.texts('#script li'), [p + '\ufffd\\x00'])
        summary = self.texts('#summary li')
        self.assertIn('The caption became \u201c' + p + '\ufffd\u201d', ' '.join(summary))
        self.assertIn('A repaint listed 2 formats: ' + p + ', 49152 ' + p, ' '.join(summary))
        # every mark and picture clicked, every folded run opened
        for mark in self.d.find_elements(By.CSS_SELECTOR, '#timeline .mark'):
            self.js('arguments[0].click()', mark)
            self.js('document.getElementById("large").hidden = true')
        for fold in self.d.find_elements(By.CSS_SELECTOR, '#tree .row.fold'):
            self.js('arguments[0].click()', fold)
        self.assertIn(p + ' 1 {x}', self.js('return document.getElementById("tree").textContent'))
        self.assertEqual(len(self.d.find_elements(By.CSS_SELECTOR, '.lane-frames img')), 1)
        self.assertIsNone(self.js('return document.querySelector("figure.screenshot")'))
        self.search('window.pwned=10')
        self.assertTrue(self.texts('#hits .hit'))
        self.assert_nothing_ran()


class Scale(PageTest):
    """A million rows and an opened run of 150,000 repetitions: only the rows in view exist."""

    def test_a_million_rows_and_a_long_opened_run(self):
        small = write_page(ARGS.tavik, None, self.path('small.html'))
        plain = 1_000_000
        rows = [[i + 1, 1 + (i % 3 == 1), 'LineTo(28, %d, %d) = 1' % (i % 640, i % 480), i // 100]
                for i in range(plain)]
        reps = 150_000
        rows.insert(0, [0, 0, 'WinMain()', 0])
        rows.append({'seq': plain + 1, 'last': plain + reps * 2, 'd': 1, 'n': reps, 'w': 2,
                     'unit': ['MoveTo(28, {0}, 7) = {{0, 0}}', 'LineTo(28, {1}, 9) = 1'],
                     'vals': [v for i in range(reps) for v in (i, i + 1)], 't': [10000, 20000]})
        data = {'format': 1, 'program': {'name': 'ormend2', 'module': 'ORMEND2', 'description': 'scale'},
                'driver': 'offscreen', 'clock': 'virtual', 'lines': plain + reps * 2, 'script': [],
                'rows': rows, 'marks': [{'kind': 'caption', 'row': plain + reps * 2, 't': 20000, 'd': 1,
                                         'text': 'last', 'label': 'last'}], 'frames': [], 'screenshot': None}
        page = page_with_data(small, data, self.path('scale.html'))
        self.browser.open(page)
        self.assertLess(len(self.d.find_elements(By.CSS_SELECTOR, '#tree .row')), 200)
        self.d.find_element(By.CSS_SELECTOR, '.lane-caption .mark').click()
        self.assertIn('LineTo(28, 150000, 9) = 1', self.selected_row().text)
        self.assertLess(len(self.d.find_elements(By.CSS_SELECTOR, '#tree .row')), 200)
        # the middle of the opened run, through the scrolled list
        self.js('var t = document.getElementById("tree"); t.scrollTop = t.scrollHeight * 0.935;'
                't.dispatchEvent(new Event("scroll"))')
        WebDriverWait(self.d, 10).until(lambda d: re.search(
            r'(MoveTo|LineTo)\(28, \d+, [79]\)', d.find_element(By.ID, 'tree').text))
        self.assertLess(len(self.d.find_elements(By.CSS_SELECTOR, '#tree .row')), 200)
        self.search('LineTo(28, 639, 479)')
        self.assertRegex(self.d.find_element(By.ID, 'hit-count').text, r'^[\d,]+ lines')


class MarkWords(PageTest):
    """Each kind of mark in its lane, said in words; a table of marks in one run."""

    CASES = [  # mark, its lane, words of its sentence
        ({'kind': 'minimize', 'hwnd': 27}, 'window', 'The window was minimised (row 2)'),
        ({'kind': 'restore', 'hwnd': 27}, 'window', 'The window was restored (row 3)'),
        ({'kind': 'mouse', 'msg': 'WM_LBUTTONUP', 'x': 5, 'y': 6, 'nested': False, 'level': 1},
         'mouse', 'Mouse button up (WM_LBUTTONUP) at 5, 6, dispatched at the main level (row 4)'),
        ({'kind': 'clipboard', 'op': 'OpenClipboard', 'ok': False}, 'clipboard', 'Clipboard: OpenClipboard (1 failed)'),
        ({'kind': 'stopwatch', 'text': 'vessik: 3.00 s.', 'reading': '3.00'}, 'caption',
         'The stopwatch read \u201cvessik: 3.00 s.\u201d in the caption (row 6)'),
        ({'kind': 'paint', 'end': None, 'big': True, 'polls': 7, 'units': 7, 'of': 29524, 'ended': 'end',
          'by': None, 'at': None, 'level': 1}, 'paint', 'drew 7 of 29,524 triangles and went to its end (row 7)'),
        ({'kind': 'close', 'hwnd': 27}, 'window', 'A close request reached the window (row 8)'),
        ({'kind': 'quit', 'code': 0}, 'window', 'The quit message was posted (row 9)'),
    ]

    def test_every_kind_in_its_lane_and_words(self):
        small = write_page(ARGS.tavik, None, self.path('small.html'))
        rows = [[i, 0, 'GetMessage(out, 0, 0, 0) = 1', i] for i in range(1, 21)]
        marks = [dict(m, row=i + 2, t=i + 2, d=0, label='') for i, (m, _, _) in enumerate(self.CASES)]
        data = {'format': 1, 'program': {'name': 'ormend2', 'module': 'ORMEND2', 'description': ''},
                'driver': 'offscreen', 'clock': 'virtual', 'lines': 20, 'script': [], 'rows': rows,
                'marks': marks, 'frames': [], 'screenshot': None}
        self.browser.open(page_with_data(small, data, self.path('marks.html')))
        summary = self.texts('#summary li')
        self.assertEqual(len(summary), len(marks), summary)
        for (_, lane, words), mark, line in zip(self.CASES, marks, summary):
            with self.subTest(kind=mark['kind']):
                self.assertIn(words, line)
                found = self.d.find_elements(By.CSS_SELECTOR, f'.lane-{lane} .mark[data-row="{mark["row"]}"]')
                self.assertTrue(found, f'{mark["kind"]} in the {lane} lane')
        # the paint the run ended inside reaches the run's end
        band = self.d.find_element(By.CSS_SELECTOR, '.lane-paint .mark.band')
        track = self.d.find_element(By.CSS_SELECTOR, '.lane-paint .track')
        self.assertAlmostEqual(band.location['x'] + band.size['width'], track.location['x'] + track.size['width'], delta=2)
        self.assertEqual(console_errors(self.browser), [])


class RealClock(PageTest):
    """On a real clock the timeline lays the run out by order of events or by time."""

    def test_axis_by_order_and_by_time(self):
        small = write_page(ARGS.tavik, None, self.path('small.html'))
        rows = [[1, 0, 'GetMessage(out, 0, 0, 0) = 1', 0], [2, 0, 'SetWindowText(27, "a")', 900],
                [3, 0, 'GetMessage(out, 0, 0, 0) = 0', 1000]]
        data = {'format': 1, 'program': {'name': 'ormend2', 'module': 'ORMEND2', 'description': ''},
                'driver': 'x11', 'clock': 'real', 'lines': 3, 'script': [], 'rows': rows,
                'marks': [{'kind': 'caption', 'row': 2, 't': 900, 'd': 0, 'text': 'a', 'label': 'a'}],
                'frames': [], 'screenshot': None}
        self.browser.open(page_with_data(small, data, self.path('clock.html')))
        def at():
            track = self.d.find_element(By.CSS_SELECTOR, '.lane-caption .track')
            mark = self.d.find_element(By.CSS_SELECTOR, '.lane-caption .mark')
            return (mark.location['x'] - track.location['x']) / track.size['width']

        self.assertAlmostEqual(at(), 1 / 3, delta=0.02)
        self.d.find_element(By.CSS_SELECTOR, '#axis input[value=time]').click()
        self.assertAlmostEqual(at(), 0.9, delta=0.02)
        self.d.find_element(By.CSS_SELECTOR, '#axis input[value=order]').click()
        self.assertAlmostEqual(at(), 1 / 3, delta=0.02)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--ormend2', required=True)
    parser.add_argument('--tavik', required=True)
    parser.add_argument('--source', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
