#!/usr/bin/env python3
"""Time to the first view of a trace page in headless Chromium.

    bench/tracepage_view.py BUILD_DIR [ROUNDS]

For ormend2's demo run (the docs' script) and for a run of ten complete
drawings it writes the text trace and the trace page of the same run, then
opens the page in one browser ROUNDS times (default 5) and gives the median
time to its first view (data parsed; timeline, summary, pictures and the
first rows of the tree built). The baseline, measured in the same run, is the
same page with the view's script left out: the time the browser needs only
to read and parse those bytes, so the ratio is what the view adds. Beside it,
the page's size against the text trace's, and the time the same browser
takes to show the text trace itself as a plain file (once; cut off at 120 s).
Then, with the first paint's folded run opened, the median time from a jump
of the tree's scroll to the second frame after it (two frames, 33 ms at 60
Hz, is the least it can be), and the time of a search by name and of one by
numbers, which makes every line of the folded runs. Milliseconds.
"""
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'platform', 'tracepage', 'support'))
from browser import Browser  # noqa: E402
from selenium.common.exceptions import TimeoutException  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
TEN_DRAWINGS = '# nine repaints after the first drawing: ten complete drawings\n' + 'invalidate\n' * 9


def write_run(exe, script, out_dir, name):
    trace = os.path.join(out_dir, name + '.trace')
    page = os.path.join(out_dir, name + '.html')
    subprocess.run([exe, '--platform=offscreen', '--script=' + script, '--trace=' + trace,
                    '--trace-page=' + page], check=True, timeout=600)
    return trace, page


def time_page(browser, path):
    browser.open(path)
    return browser.driver.execute_script(
        'return performance.getEntriesByName("first-view")[0].startTime')


def time_loaded(browser, path):
    d = browser.driver
    try:
        d.get('file://' + os.path.abspath(path))
    except TimeoutException:
        return None
    return d.execute_script('return performance.getEntriesByType("navigation")[0].loadEventEnd')


SCROLL_JUMPS = """
var done = arguments[arguments.length - 1], tree = document.getElementById('tree'), times = [], i = 0;
function jump() {
  if (i === 40) { times.sort(function (a, b) { return a - b; }); done(times[20]); return; }
  var t0 = performance.now();
  tree.scrollTop = (i * 0.618 % 1) * (tree.scrollHeight - tree.clientHeight);
  i++;
  requestAnimationFrame(function () { requestAnimationFrame(function () { times.push(performance.now() - t0); jump(); }); });
}
jump();
"""

SEARCH = """
var t0 = performance.now();
document.getElementById('search').value = arguments[0];
document.getElementById('search-form').requestSubmit();
return [performance.now() - t0, document.getElementById('hit-count').textContent];
"""


def time_use(browser, page):
    """Opens the largest folded run; the median time from a jump of the tree's
    scroll to the second frame after it, and the time of two searches."""
    d = browser.driver
    browser.open(page)
    d.execute_script("""
      var e = document.querySelector('.lane-paint .mark.band');
      if (e) e.click();
      var f = document.querySelector('#tree .row.fold');
      if (f) f.click();""")
    opened = d.execute_script("return document.querySelectorAll('#tree .row.unfolded').length > 0")
    scroll = d.execute_async_script(SCROLL_JUMPS)
    by_name = d.execute_script(SEARCH, 'WM_PAINT')
    by_number = d.execute_script(SEARCH, 'LineTo(28, 300, 400)')
    return opened, scroll, by_name, by_number


def without_view(page, out):
    """The page with its view's script emptied: the same bytes to read and parse, nothing built."""
    with open(page, encoding='utf-8') as f:
        html = f.read()
    start = html.rindex('<script>') + len('<script>')
    end = html.index('</script>', start)
    with open(out, 'w', encoding='utf-8') as f:
        f.write(html[:start] + html[end:])
    return out


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    exe = os.path.join(sys.argv[1], 'bin', 'ormend2')
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory(prefix='tracepage-bench-') as tmp:
        ten = os.path.join(tmp, 'ten.script')
        with open(ten, 'w') as f:
            f.write(TEN_DRAWINGS)
        runs = [('docs demo', os.path.join(SOURCE, 'docs', 'ormend2-demo.script')), ('ten drawings', ten)]
        print(f'{"run":13} {"lines":>10} {"text MB":>8} {"page MB":>8} {"size":>5} '
              f'{"bare ms":>8} {"page ms":>8} {"ratio":>6} {"text ms":>8}')
        uses = []
        with Browser() as browser:
            browser.driver.set_page_load_timeout(120)
            browser.driver.set_script_timeout(120)
            for name, script in runs:
                trace, page = write_run(exe, script, tmp, name.replace(' ', '-'))
                bare = without_view(page, page + '.bare.html')
                with open(trace, 'rb') as f:
                    lines = sum(1 for _ in f)
                bare_ms = statistics.median(time_loaded(browser, bare) for _ in range(rounds))
                page_ms = statistics.median(time_page(browser, page) for _ in range(rounds))
                text_ms = time_loaded(browser, trace)
                ts, ps = os.path.getsize(trace), os.path.getsize(page)
                text = f'{text_ms:>8.0f}' if text_ms is not None else f'{">120000":>8}'
                print(f'{name:13} {lines:>10,} {ts / 1e6:>8.1f} {ps / 1e6:>8.1f} {ps / ts:>5.2f} '
                      f'{bare_ms:>8.0f} {page_ms:>8.0f} {page_ms / bare_ms:>6.2f} {text}', flush=True)
                uses.append((name,) + time_use(browser, page))
        for name, opened, scroll, by_name, by_number in uses:
            print(f'{name}: a scroll of the tree{" with a folded run opened" if opened else ""} shows in '
                  f'{scroll:.1f} ms (median of 40 jumps); search WM_PAINT {by_name[0]:.0f} ms ({by_name[1]}), '
                  f'search a LineTo by its numbers {by_number[0]:.0f} ms ({by_number[1]})')


if __name__ == '__main__':
    main()
