#!/usr/bin/env python3
"""Time to the first view of a trace page in headless Chromium.

    bench/tracepage_view.py BUILD_DIR [ROUNDS]

For ormend2's demo run (the docs' script) and for a run of ten complete
drawings it writes the text trace and the trace page of the same run, then
opens each in the same browser ROUNDS times (default 5). The baseline is the
text trace itself opened as a plain file: the page's time to its first view
(data parsed, timeline, summary and the first rows of the tree built) is given
against the browser's time to show the text, and the page's size against the
text's. Medians in milliseconds.
"""
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'tracepage'))
from browser import Browser  # noqa: E402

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


def time_text(browser, path):
    d = browser.driver
    d.get('file://' + os.path.abspath(path))
    return d.execute_script('var n = performance.getEntriesByType("navigation")[0]; return n.loadEventEnd')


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
        print(f'{"run":14} {"lines":>10} {"text MB":>8} {"page MB":>8} {"size":>6} '
              f'{"text ms":>8} {"page ms":>8} {"time":>6}')
        with Browser() as browser:
            for name, script in runs:
                trace, page = write_run(exe, script, tmp, name.replace(' ', '-'))
                with open(trace, 'rb') as f:
                    lines = sum(1 for _ in f)
                text_ms = statistics.median(time_text(browser, trace) for _ in range(rounds))
                page_ms = statistics.median(time_page(browser, page) for _ in range(rounds))
                ts, ps = os.path.getsize(trace), os.path.getsize(page)
                print(f'{name:14} {lines:>10,} {ts / 1e6:>8.1f} {ps / 1e6:>8.1f} {ps / ts:>6.2f} '
                      f'{text_ms:>8.0f} {page_ms:>8.0f} {page_ms / text_ms:>6.2f}')


if __name__ == '__main__':
    main()
