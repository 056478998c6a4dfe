// The trace page in a real browser: pages written by the built programs (and
// pages whose run data a test writes itself, in a page the program wrote),
// opened from disk in headless Chromium or Firefox.
//
//   node test_page.mjs --engine chromium|firefox --ormend2 EXE --tavik EXE --source DIR GROUP
//
// Where the engine or the client is missing, it says what and exits 77 (a
// skip for ctest), but where the set-up script has run, or under CI (CI set
// in the environment), that is a failure.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { after, before, beforeEach, describe, it } from 'node:test';

import { Browser, missing, mustHaveTools } from './support/browser.mjs';

const { values: ARGS, positionals } = parseArgs({
  options: { engine: { type: 'string' }, ormend2: { type: 'string' }, tavik: { type: 'string' }, source: { type: 'string' } },
  allowPositionals: true,
});

// Runs a program offscreen with a script and returns its trace page's path.
function writePage(exe, script, page, ...extra) {
  const cmd = ['--platform=offscreen', '--trace-page=' + page, ...(script ? ['--script=' + script] : []), ...extra];
  const done = spawnSync(exe, cmd, { encoding: 'utf8', timeout: 120000 });
  if (done.status !== 0 || !existsSync(page)) throw new Error(`${exe} ${cmd.join(' ')} ended with ${done.status}: ${done.stderr}`);
  return page;
}

const RUN_DATA = /(<script type="application\/json" id="run-data">)([\s\S]*?)(<\/script>)/;

// JSON as the page carries it: nothing in it can end the script element.
function escapeJson(data) {
  return JSON.stringify(data).replace(/[<>&\u2028\u2029]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
}

function runData(page) { return JSON.parse(RUN_DATA.exec(readFileSync(page, 'utf8'))[2]); }

// A copy of a written page with other run data in it.
function pageWithData(templatePage, data, out) {
  const html = readFileSync(templatePage, 'utf8');
  assert.match(html, RUN_DATA, 'a run-data element in ' + templatePage);
  writeFileSync(out, html.replace(RUN_DATA, (_, open, _old, close) => open + escapeJson(data) + close));
  return out;
}

const fmt = (n) => Number(n).toLocaleString('en-US');

// One browser for a group of tests, and what the tests ask of its page.
function group(name, doc, body) {
  describe(`${name} (${ARGS.engine}): ${doc}`, () => {
    const t = { tmp: null, browser: null };
    t.path = (file) => path.join(t.tmp, file);
    t.open = (file) => t.browser.open(file);
    t.js = (fn, ...args) => t.browser.page.evaluate(fn, ...args);
    t.all = (selector) => t.browser.page.$$(selector);
    t.one = async (selector) => {
      const e = await t.browser.page.$(selector);
      assert.ok(e, 'an element ' + selector);
      return e;
    };
    t.texts = (selector) => t.browser.page.$$eval(selector, (els) => els.map((e) => e.innerText));
    t.text = (handle) => handle.evaluate((e) => e.innerText);
    t.attr = (handle, a) => handle.evaluate((e, a) => e.getAttribute(a), a);
    t.box = (handle) => handle.evaluate((e) => { const r = e.getBoundingClientRect(); return { x: r.x, width: r.width }; });
    t.shown = (handle) => handle.evaluate((e) => e.checkVisibility());
    // A click, then two frames: a scroll it caused has been drawn (the tree
    // makes its rows again on the next frame).
    t.settle = () => t.js(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    t.click = async (what) => {
      await (typeof what === 'string' ? (await t.one(what)) : what).click();
      await t.settle();
    };
    // A row of the tree clicked: brought into view first, as the tree makes
    // its rows again when it scrolls, and the row in view clicked.
    t.clickRow = async (row) => {
      const index = await t.attr(row, 'data-index');
      await row.evaluate((e) => e.scrollIntoView({ block: 'center' }));
      await t.settle();
      await t.click(`#tree .row[data-index="${index}"]`);
    };
    t.type = async (selector, text, { clear = false } = {}) => {
      const e = await t.one(selector);
      if (clear) await e.evaluate((input) => { input.value = ''; });
      await e.type(text);
    };
    t.selectedRow = async () => {
      const rows = await t.all('#tree .row.selected');
      assert.equal(rows.length, 1, 'one selected row in view');
      return rows[0].evaluate((r) => ({ text: r.innerText, seq: r.querySelector('.seq').innerText, cls: r.className }));
    };
    t.search = async (query) => {
      await t.type('#search', query, { clear: true });
      await t.click('#search-form button');
      return t.all('#hits .hit');
    };
    t.noConsoleErrors = () => assert.deepEqual(t.browser.messages, []);
    before(async () => {
      t.tmp = mkdtempSync(path.join(os.tmpdir(), 'tracepage-'));
      t.browser = await Browser.launch(ARGS.engine);
    });
    after(async () => {
      if (t.browser) await t.browser.close();
      rmSync(t.tmp, { recursive: true, force: true });
    });
    body(t);
  });
}

// Each lane's marks once: every mark of the lane's kinds in the run data is
// told in the title of exactly one of the lane's marks (a burst of ticks
// shares one), and only a band may have a callout below it, for its words.
async function assertEachMarkOnce(t, data) {
  const lanes = { paint: ['paint', 'repaint'], caption: ['caption', 'stopwatch'], mouse: ['mouse'],
    window: ['minimize', 'restore', 'close', 'quit'], clipboard: ['clipboard'], script: ['script'] };
  for (const [lane, kinds] of Object.entries(lanes)) {
    const rows = data.marks.filter((m) => kinds.includes(m.kind)).map((m) => `(row ${fmt(m.row)})`);
    const shown = await t.js((lane) => Array.from(document.querySelectorAll(`.lane-${lane} .mark:not(.callout)`),
      (m) => m.getAttribute('title')).join('\n'), lane);
    const told = shown ? shown.split('\n').map((line) => /\(row [\d,]+\)/.exec(line)[0]) : [];
    assert.deepEqual(told.sort(), rows.sort(), `the ${lane} lane tells each of its marks once`);
    const callouts = await t.js((lane) => Array.from(document.querySelectorAll(`.lane-${lane} .mark.callout`), (c) => ({
      row: c.dataset.row, band: Boolean(document.querySelector(`.lane-${lane} .mark.band[data-row="${c.dataset.row}"]`)),
    })), lane);
    for (const c of callouts) assert.ok(c.band, `the ${lane} lane: a callout of row ${c.row} belongs to a band`);
    assert.equal(new Set(callouts.map((c) => c.row)).size, callouts.length, `the ${lane} lane: one callout a band`);
  }
}

// The lines of text of each lane but the paints' (whose callouts depend on
// the widths of its words) and the frames' (pictures).
async function laneTexts(t) {
  return t.js(() => Object.fromEntries(Array.from(document.querySelectorAll('#timeline .lane'), (l) => [l.className.replace('lane ', ''),
    l.querySelector('.track').innerText.split('\n').filter(Boolean)]).filter(([k]) => !['lane-paint', 'lane-frames', 'axis'].includes(k))));
}

// The legend's keys that show, by the class that names each.
async function legendShown(t) {
  return t.js(() => Array.from(document.querySelectorAll('#legend .key'), (k) => k).filter((k) => k.checkVisibility())
    .map((k) => k.classList[1]));
}

const GROUPS = {
  OrmendDemo() {
    group('OrmendDemo', 'the docs\' demo: a drawing stopped by a repaint, the big paint, a rubber line', (t) => {
      before(() => { t.page = writePage(ARGS.ormend2, path.join(ARGS.source, 'docs', 'ormend2-demo.script'), t.path('ormend2.html')); });
      beforeEach(() => t.open(t.page));
      const bands = () => t.all('.lane-paint .mark.band');

      it('timeline tells the paints apart and how they ended', async () => {
        const b = await bands();
        assert.equal(b.length, 3);
        const kinds = await Promise.all(b.map((x) => x.evaluate((e) => ['ordinary', 'big', 'stopped', 'ended'].filter((c) => e.classList.contains(c)))));
        assert.deepEqual(kinds, [['ordinary', 'stopped'], ['ordinary', 'ended'], ['big', 'ended']]);
        const [first, second, big] = await Promise.all(b.map((x) => t.attr(x, 'title')));
        assert.match(second, /drew nothing/);
        assert.match(first, /stopped by WM_PAINT at triangle 5,000/);
        assert.match(first, /4,999 of 29,524 triangles/);
        assert.match(big, /went to its end/);
        assert.match(big, /29,524 of 29,524 triangles/);
        // the bands themselves say it, not only their tooltips
        assert.match(await b[0].evaluate((e) => e.textContent), /stopped by WM_PAINT at triangle 5,000/);
        assert.match(await b[2].evaluate((e) => e.textContent), /to its end/);
      });

      it('each lane\'s marks once, from its elements and from its text', async () => {
        await assertEachMarkOnce(t, runData(t.page));
        // a stopwatch counts the calendar's seconds: any reading
        const lanes = await laneTexts(t);
        lanes['lane-caption'] = lanes['lane-caption'].map((l) => l.replace(/\d+\.\d\d s\./, 'N.NN s.'));
        const caption = '\u201cvessik: Piirret\u00e4\u00e4n...\u201d', reading = '\u201cvessik: N.NN s.\u201d';
        assert.deepEqual(lanes, {
          'lane-caption': [caption, reading, caption, reading],
          'lane-mouse': ['down', 'move'],
          'lane-window': ['close', 'quit'],
          'lane-script': ['line 3', 'line 4', 'line 5'],
        });
        const page = await t.js(() => document.body.innerText);
        assert.equal(page.split('\n').filter((l) => l === 'quit').length, 1, 'the page says quit once on the timeline');
      });

      it('legend names the paints, the big one, the stopped one and the nested mouse; no mouse at the main level', async () => {
        assert.deepEqual(await legendShown(t), ['paint', 'big', 'stopped', 'nested', 'cursor-key']);
      });

      it('captions and stopwatch readings', async () => {
        assert.deepEqual(await t.texts('.lane-caption .mark.kind-caption'), ['\u201cvessik: Piirret\u00e4\u00e4n...\u201d', '\u201cvessik: Piirret\u00e4\u00e4n...\u201d']);
        const readings = await t.texts('.lane-caption .mark.kind-stopwatch');
        assert.equal(readings.length, 2);
        for (const r of readings) assert.match(r, /^\u201cvessik: \d+\.\d\d s\.\u201d$/);
      });

      it('rubber line at the nested level', async () => {
        assert.deepEqual(await t.texts('.lane-mouse .mark'), ['down', 'move']);
        for (const m of await t.all('.lane-mouse .mark')) assert.match(await t.attr(m, 'class'), /nested/);
        const summary = (await t.texts('#summary li')).join(' ');
        assert.ok(summary.includes('Mouse button down (WM_LBUTTONDOWN) at 560, 20, dispatched at the nested level, ' +
          'inside the big paint at triangle 4,000'), summary);
        assert.ok(summary.includes('Script line 4 ran: at PeekMessage 9000: mouse-down 560 20'), summary);
      });

      it('summary reads the run in order', async () => {
        const summary = await t.texts('#summary li');
        const paints = summary.filter((s) => s.includes('paint') && (s.includes('drew') || s.includes('ran')));
        assert.equal(paints.length, 3, summary.join('\n'));
        assert.match(paints[0], /stopped by WM_PAINT at triangle 5,000/);
        assert.match(paints[2], /The big paint/);
        assert.match(paints[2], /went to its end/);
        assert.match(summary[summary.length - 1], /The quit message was posted/);
      });

      it('a folded run opens on demand', async () => {
        await t.click((await bands())[0]);   // the first drawing's triangles are a folded run
        const fold = await t.all('#tree .row.fold');
        assert.ok(fold.length, 'a folded run in view');
        const title = await t.text(fold[0]);
        const m = /([\d,]+) \u00d7 (.*) \(rows ([\d,]+)\u2013([\d,]+)\)/.exec(title);
        assert.ok(m, title);
        assert.match(m[2], /LineTo \u00d73/);
        assert.deepEqual(await t.texts('#tree .row.unfolded'), []);
        await t.clickRow(fold[0]);
        const opened = await t.texts('#tree .row.unfolded');
        assert.ok(opened.length);
        assert.equal(await t.js(() => document.querySelector('#tree .row.unfolded .seq').innerText), m[3]);
        assert.match(opened.join(' '), /MoveTo\(\d+, \d+, \d+\) = \{\d+, \d+\}/);
        // only the rows in view exist
        assert.ok((await t.all('#tree .row')).length < 200);
      });

      it('clicking a band opens the tree there', async () => {
        const scrollTop = () => t.js(() => document.getElementById('tree').scrollTop);
        const before = await scrollTop();
        const big = (await bands())[2];
        await t.click(big);
        assert.equal((await t.selectedRow()).seq, fmt(+await t.attr(big, 'data-row')));
        assert.notEqual(await scrollTop(), before);
        assert.match(await t.attr(big, 'class'), /active/);
        // the selected row's place on the timeline
        const cursor = await t.one('#timeline .cursor');
        assert.ok(await t.shown(cursor));
        assert.ok(Math.abs((await t.box(cursor)).x - (await t.box(big)).x) < 4);
      });

      it('a row inside a folded run is reached from its mark', async () => {
        await t.click('.lane-script .mark');   // inside the first drawing
        assert.match((await t.selectedRow()).text, /# script line 3: at PeekMessage 5000: invalidate/);
      });

      it('keys walk the tree', async () => {
        await t.click((await bands())[0]);     // row 45, BeginPaint
        await (await t.one('#tree')).focus();
        await t.browser.page.keyboard.press('ArrowDown');
        assert.equal((await t.selectedRow()).seq, '46');
        await t.browser.page.keyboard.press('ArrowUp');
        await t.browser.page.keyboard.press('Enter');   // BeginPaint's children closed
        const seqs = (await t.texts('#tree .row')).map((r) => r.split('\n')[0]);
        assert.equal(seqs[seqs.indexOf('45') + 1], '49');   // its result line, '= 28'
      });

      it('search finds the nested WM_PAINT', async () => {
        const hits = await t.search('WM_PAINT');
        const texts = await Promise.all(hits.map(t.text));
        const nested = texts.filter((h) => h.endsWith('> WM_PAINT(27, 0, 0)') && h.includes('level 3'));
        assert.equal(nested.length, 1, texts.join('\n'));
        await t.click(await hits[texts.indexOf(nested[0])].$('button'));
        assert.match((await t.selectedRow()).text, /> WM_PAINT\(27, 0, 0\)/);
      });

      it('search reaches into folded runs', async () => {
        const hits = await t.search('LineTo(28, 184, 200)');
        assert.match((await t.texts('#hit-count'))[0], /^\d+ lines?/);
        assert.match(await t.text(hits[0]), /LineTo\(28, 184, 200\) = 1/);
        // the hit lies inside a folded run: going there opens it
        await t.click(await hits[0].$('button'));
        const row = await t.selectedRow();
        assert.match(row.cls, /unfolded/);
        assert.match(row.text, /LineTo\(28, 184, 200\) = 1/);
      });

      it('filter by name and window', async () => {
        const filter = () => t.click('#filter-form button[type=submit]');
        await t.type('#filter-name', 'SetWindowText');
        await filter();
        let rows = await t.texts('#tree .row');
        assert.equal(rows.length, 4, rows.join('\n'));
        assert.ok(rows.every((r) => r.includes('SetWindowText(27, ')), rows.join('\n'));
        await t.type('#filter-hwnd', '99');
        await filter();
        assert.deepEqual(await t.texts('#tree .row'), []);
        await t.type('#filter-name', 'WM_PAINT DispatchMessage', { clear: true });
        await t.type('#filter-hwnd', '27', { clear: true });
        await filter();
        rows = (await t.texts('#tree .row')).map((r) => r.split('\n').slice(1).join('\n'));
        assert.deepEqual(rows.filter((r) => r.startsWith('> WM_PAINT')), Array(3).fill('> WM_PAINT(27, 0, 0)'), rows.join('\n'));
        assert.ok(rows.some((r) => r.startsWith('DispatchMessage({27, WM_LBUTTONDOWN')), rows.join('\n'));
        await t.click('#filter-clear');
        assert.ok((await t.texts('#tree .row')).length > 4);
      });

      it('pictures at their moments', async () => {
        assert.ok((await t.attr(await t.one('figure.screenshot img'), 'src')).startsWith('data:image/png;base64,'));
        const thumbs = await t.all('.lane-frames .mark.frame');
        const titles = await Promise.all(thumbs.map((x) => t.attr(x, 'title')));
        // the end of each of the three paints and each of the four caption changes
        assert.equal(titles.filter((x) => x.includes('end of a paint')).length, 3, titles.join('\n'));
        assert.equal(titles.filter((x) => x.includes('caption change')).length, 4, titles.join('\n'));
        const lefts = await Promise.all(thumbs.map(async (x) => (await t.box(x)).x));
        assert.deepEqual(lefts, [...lefts].sort((a, b) => a - b), 'in the order of their moments');
        const stopped = thumbs[titles.findIndex((x) => x.includes('end of a paint'))];
        await t.click(stopped);
        const large = await t.one('#large');
        assert.ok(await t.shown(large));
        assert.match(await t.text(large), /at the end of a paint/);
        assert.equal((await large.$$('img')).length, 1);
        const row = await t.attr(stopped, 'data-row');
        await t.click(large);
        assert.ok(!await t.shown(large));
        const selected = await t.selectedRow();
        assert.equal(selected.seq, fmt(+row));
        assert.match(selected.text, /EndPaint/);
      });

      it('nothing went wrong in the console', () => t.noConsoleErrors());
    });
  },

  TavikDemo() {
    group('TavikDemo', 'tavik\'s demo: the repaint lists the five formats placed before it started', (t) => {
      before(async () => {
        t.page = writePage(ARGS.tavik, path.join(ARGS.source, 'docs', 'tavik-demo.script'), t.path('tavik.html'));
        await t.open(t.page);
      });

      it('repaints list their formats', async () => {
        const repaints = await t.texts('.lane-paint .mark.kind-repaint');
        assert.equal(repaints.length, 1);
        assert.match(repaints[0], /5 formats/);
        const summary = (await t.texts('#summary li')).join(' ');
        assert.match(summary, /A repaint listed 5 formats: 1 CF_TEXT, 7 CF_OEMTEXT, 49152 Link, 129 CF_DSPTEXT, 512\b/);
        assert.match(summary, /Clipboard: OpenClipboard.*GetClipboardData \u00d75.*CloseClipboard/);
        // tavik does not poll: its paint is not a drawing that stopped or drew nothing
        assert.ok(summary.includes('A paint (WM_PAINT, BeginPaint) at level 1 drew the listing'), summary);
        assert.ok(!summary.includes('drew nothing'), summary);
        t.noConsoleErrors();
      });

      it('each lane\'s marks once, from its elements and from its text', async () => {
        await assertEachMarkOnce(t, runData(t.page));
        assert.deepEqual(await laneTexts(t), {
          'lane-caption': ['\u201czorvic\u201d'],
          'lane-window': ['close', 'quit'],
          'lane-clipboard': ['Open', ...Array(5).fill('GetData'), 'Close'],
          'lane-script': ['line 4 \u2026 line 8 (5)'],
        });
      });

      it('legend names only the paints: none big or stopped, no mouse', async () => {
        assert.deepEqual(await legendShown(t), ['paint', 'cursor-key']);
      });

      it('a band clicked opens the tree at its paint', async () => {
        const band = await t.one('.lane-paint .mark.kind-paint');
        await t.click(band);
        const row = await t.selectedRow();
        assert.equal(row.seq, fmt(+await t.attr(band, 'data-row')));
        assert.match(row.text, /BeginPaint/);
      });
    });
  },

  Hostile() {
    const PAYLOAD = '"q" </script><script>window.pwned=10</script><img src=x onerror="window.pwned=11">';
    group('Hostile', 'markup, quotes, NUL and bytes that are not UTF-8 show as text; nothing of theirs runs', (t) => {
      before(() => {
        // the shared hostile script, and a line of raw bytes that are not UTF-8
        const text = readFileSync(path.join(ARGS.source, 'tests', 'platform', 'tracepage', 'support', 'hostile.script'));
        const script = t.path('hostile.script');
        writeFileSync(script, Buffer.concat([text, Buffer.from('at start: clipboard-add name:raw'), Buffer.from([0xe9, 0x9d, 0x85]),
          Buffer.from(' "raw bytes '), Buffer.from([0xff, 0xfe]), Buffer.from('"\n')]));
        t.page = writePage(ARGS.tavik, script, t.path('hostile.html'));
      });

      const openAndPlant = async (page) => {
        await t.open(page);
        await t.js(() => { window.planted = 'by the test'; });
      };
      const assertNothingRan = async () => {
        assert.equal(await t.js(() => (window.pwned === undefined ? null : window.pwned)), null);
        assert.equal(await t.js(() => window.planted), 'by the test');
        for (const src of await t.js(() => Array.from(document.images, (i) => i.getAttribute('src'))))
          assert.ok(src.startsWith('data:image/png;base64,'), src);
        assert.equal(await t.js(() => document.scripts.length), 2);
        t.noConsoleErrors();
      };
      const hitTexts = async (query) => (await Promise.all((await t.search(query)).map(t.text))).join(' ');

      it('a run with hostile clipboard shows it as text', async () => {
        await openAndPlant(t.page);
        const summary = (await t.texts('#summary li')).join(' ');
        assert.ok(summary.includes('</script><script>window.pwned=2</script>'), summary);
        assert.ok(summary.includes('49153 \u2026&amp;"q\'\ufffd'), summary);   // Windows-1252 0x85 and an undefined 0x9d
        // the raw bytes of the script's last line, decoded as Windows-1252
        assert.ok(summary.includes('49154 raw\u00e9\ufffd\u2026'), summary);
        assert.ok((await t.texts('#script li')).includes('at start: clipboard-add name:raw\u00e9\ufffd\u2026 "raw bytes \u00ff\u00fe"'));
        const hits = await hitTexts('onerror=window.pwned=1>');
        assert.ok(hits.includes(', 150, 20, "\\"quoted\\" </script><img src=x onerror=window.pwned=1> ", 53)'), hits);
        assert.match(hits, /TextOut\(\d+, 150, 20, /);
        // NUL and the bytes that are not UTF-8 stay the trace's escapes
        assert.ok((await hitTexts('hex:3C2F')).includes('name:\\x85&amp;"q\'\\x9d hex:3C2F7363726970743E00FF'));
        assert.match(await hitTexts('"</script>\\x00\\xff\\x00'), /TextOut\(\d+, 150, 60, "<\/script>/);
        await assertNothingRan();
      });

      const hostileData = (template) => {
        const data = runData(template), p = PAYLOAD;
        data.program.description = p;
        data.script = [{ line: 1, text: p + '\ufffd\\x00' }];
        data.rows.push([data.lines + 1, 0, 'SetWindowText(27, "' + p + '\\x00\\xff")', 0]);
        data.rows.push({ seq: data.lines + 2, last: data.lines + 7, d: 0, n: 3, w: 1,
          unit: [p + ' {0} {{x}}', '  ' + p], vals: [1, 2, 3], t: [0, 0] });
        data.lines += 7;
        const row = data.rows[data.rows.length - 2][0];
        data.marks = [
          { kind: 'caption', row, t: 0, d: 0, text: p + '\ufffd', label: p },
          { kind: 'stopwatch', row, t: 0, d: 0, text: p, label: p },
          { kind: 'repaint', row, end: row, t: 0, d: 0, formats: [p, '49152 ' + p], label: p },
          { kind: 'clipboard', row, t: 0, d: 0, op: p, ok: false, label: p },
          { kind: 'script', row, t: 0, d: 0, line: 1, text: p, label: p },
          { kind: p, row, t: 0, d: 0, label: p },
        ];
        const png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC';
        data.frames = [
          { row, why: 'caption', png },
          { row, why: p, png: 'javascript:window.pwned=20' },
          { row, why: 'paint', png: 'data:image/svg+xml,<svg onload="window.pwned=21"/>' },
          { row, why: 'paint', png: 'data:image/png;base64,x" onerror="window.pwned=22' },
        ];
        data.screenshot = 'data:text/html,<script>window.pwned=23</script>';
        return data;
      };

      it('hostile run data in every field stays text', async () => {
        await openAndPlant(pageWithData(t.page, hostileData(t.page), t.path('crafted.html')));
        const p = PAYLOAD;
        assert.equal((await t.texts('#description'))[0], p);
        assert.deepEqual(await t.texts('#script li'), [p + '\ufffd\\x00']);
        const summary = (await t.texts('#summary li')).join(' ');
        assert.ok(summary.includes('The caption became \u201c' + p + '\ufffd\u201d'), summary);
        assert.ok(summary.includes('A repaint listed 2 formats: ' + p + ', 49152 ' + p), summary);
        // every mark and picture clicked, every folded run opened
        await t.js(() => {
          for (const mark of document.querySelectorAll('#timeline .mark')) { mark.click(); document.getElementById('large').hidden = true; }
          for (const fold of document.querySelectorAll('#tree .row.fold')) fold.click();
        });
        assert.ok((await t.js(() => document.getElementById('tree').textContent)).includes(p + ' 1 {x}'));
        assert.equal((await t.all('.lane-frames img')).length, 1);
        assert.equal(await t.js(() => document.querySelector('figure.screenshot')), null);
        await t.search('window.pwned=10');
        assert.ok((await t.texts('#hits .hit')).length);
        await assertNothingRan();
      });
    });
  },

  Scale() {
    group('Scale', 'a million rows and an opened run of 150,000 repetitions: only the rows in view exist', (t) => {
      it('a million rows and a long opened run', async () => {
        const small = writePage(ARGS.tavik, null, t.path('small.html'));
        const plain = 1000000, reps = 150000;
        const rows = [[0, 0, 'WinMain()', 0]];
        for (let i = 0; i < plain; i++) rows.push([i + 1, 1 + (i % 3 === 1), `LineTo(28, ${i % 640}, ${i % 480}) = 1`, Math.floor(i / 100)]);
        const vals = [];
        for (let i = 0; i < reps; i++) vals.push(i, i + 1);
        rows.push({ seq: plain + 1, last: plain + reps * 2, d: 1, n: reps, w: 2,
          unit: ['MoveTo(28, {0}, 7) = {{0, 0}}', 'LineTo(28, {1}, 9) = 1'], vals, t: [10000, 20000] });
        const data = { format: 1, program: { name: 'ormend2', module: 'ORMEND2', description: 'scale' },
          driver: 'offscreen', clock: 'virtual', lines: plain + reps * 2, script: [], rows,
          marks: [{ kind: 'caption', row: plain + reps * 2, t: 20000, d: 1, text: 'last', label: 'last' }], frames: [], screenshot: null };
        await t.open(pageWithData(small, data, t.path('scale.html')));
        const fewRows = async () => assert.ok((await t.all('#tree .row')).length < 200, 'only the rows in view exist');
        await fewRows();
        await t.click('.lane-caption .mark');
        assert.match((await t.selectedRow()).text, /LineTo\(28, 150000, 9\) = 1/);
        await fewRows();
        // the middle of the opened run, through the scrolled list
        await t.js(() => {
          const tree = document.getElementById('tree');
          tree.scrollTop = tree.scrollHeight * 0.935;
          tree.dispatchEvent(new Event('scroll'));
        });
        await t.browser.page.waitForFunction(() => /(MoveTo|LineTo)\(28, \d+, [79]\)/.test(document.getElementById('tree').innerText), { timeout: 10000 });
        await fewRows();
        await t.search('LineTo(28, 639, 479)');
        assert.match((await t.texts('#hit-count'))[0], /^[\d,]+ lines/);
      });
    });
  },

  MarkWords() {
    const CASES = [  // mark, its lane, words of its sentence
      [{ kind: 'minimize', hwnd: 27 }, 'window', 'The window was minimised (row 2)'],
      [{ kind: 'restore', hwnd: 27 }, 'window', 'The window was restored (row 3)'],
      [{ kind: 'mouse', msg: 'WM_LBUTTONUP', x: 5, y: 6, nested: false, level: 1 },
        'mouse', 'Mouse button up (WM_LBUTTONUP) at 5, 6, dispatched at the main level (row 4)'],
      [{ kind: 'clipboard', op: 'OpenClipboard', ok: false }, 'clipboard', 'Clipboard: OpenClipboard (1 failed)'],
      [{ kind: 'stopwatch', text: 'vessik: 3.00 s.', reading: '3.00' }, 'caption',
        'The stopwatch read \u201cvessik: 3.00 s.\u201d in the caption (row 6)'],
      [{ kind: 'paint', end: null, big: true, polls: 7, units: 7, of: 29524, ended: 'end', by: null, at: null, level: 1 },
        'paint', 'drew 7 of 29,524 triangles and went to its end (row 7)'],
      [{ kind: 'close', hwnd: 27 }, 'window', 'A close request reached the window (row 8)'],
      [{ kind: 'quit', code: 0 }, 'window', 'The quit message was posted (row 9)'],
    ];
    group('MarkWords', 'each kind of mark in its lane, said in words; a table of marks in one run', (t) => {
      it('every kind in its lane and words', async () => {
        const small = writePage(ARGS.tavik, null, t.path('small.html'));
        const rows = Array.from({ length: 20 }, (_, i) => [i + 1, 0, 'GetMessage(out, 0, 0, 0) = 1', i + 1]);
        const marks = CASES.map(([m], i) => ({ ...m, row: i + 2, t: i + 2, d: 0, label: '' }));
        const data = { format: 1, program: { name: 'ormend2', module: 'ORMEND2', description: '' },
          driver: 'offscreen', clock: 'virtual', lines: 20, script: [], rows, marks, frames: [], screenshot: null };
        await t.open(pageWithData(small, data, t.path('marks.html')));
        const summary = await t.texts('#summary li');
        assert.equal(summary.length, marks.length, summary.join('\n'));
        CASES.forEach(([, , words], i) => assert.ok(summary[i].includes(words), `${marks[i].kind}: ${summary[i]}`));
        for (const [i, [, lane]] of CASES.entries())
          assert.ok((await t.all(`.lane-${lane} .mark[data-row="${marks[i].row}"]`)).length, `${marks[i].kind} in the ${lane} lane`);
        await assertEachMarkOnce(t, data);
        // the paint the run ended inside reaches the run's end
        const band = await t.box(await t.one('.lane-paint .mark.band'));
        const track = await t.box(await t.one('.lane-paint .track'));
        assert.ok(Math.abs(band.x + band.width - (track.x + track.width)) <= 2, JSON.stringify({ band, track }));
        t.noConsoleErrors();
      });

      it('legend names what each run shows, and only that', async () => {
        const small = writePage(ARGS.tavik, null, t.path('small.html'));
        const paint = CASES[5][0], mainMouse = CASES[2][0], nestedMouse = { ...mainMouse, nested: true, level: 2 };
        const repaint = { kind: 'repaint', end: null, formats: ['1 CF_TEXT'] };
        const LEGENDS = [  // the run's marks, the keys shown
          [[], ['cursor-key']],
          [[repaint], ['paint', 'cursor-key']],
          [[{ ...repaint, big: true, ended: 'stopped' }], ['paint', 'cursor-key']],  // a repaint is no drawing
          [[{ ...paint, big: false }, mainMouse], ['paint', 'main', 'cursor-key']],
          [[paint], ['paint', 'big', 'cursor-key']],
          [[{ ...paint, big: false, ended: 'stopped', by: 'WM_PAINT', at: 5 }], ['paint', 'stopped', 'cursor-key']],
          [[nestedMouse], ['nested', 'cursor-key']],
          [[nestedMouse, mainMouse, CASES[0][0]], ['nested', 'main', 'cursor-key']],
        ];
        for (const [i, [marks, keys]] of LEGENDS.entries()) {
          const data = { format: 1, program: { name: 'ormend2', module: 'ORMEND2', description: '' },
            driver: 'offscreen', clock: 'virtual', lines: 20, script: [],
            rows: Array.from({ length: 20 }, (_, r) => [r + 1, 0, 'GetMessage(out, 0, 0, 0) = 1', r + 1]),
            marks: marks.map((m, j) => ({ ...m, row: j + 2, t: j + 2, d: 0, label: '' })), frames: [], screenshot: null };
          await t.open(pageWithData(small, data, t.path(`legend-${i}.html`)));
          assert.deepEqual(await legendShown(t), keys, marks.map((m) => m.kind).join(', ') || 'no marks');
        }
        t.noConsoleErrors();
      });
    });
  },

  RealClock() {
    group('RealClock', 'on a real clock the timeline lays the run out by order of events or by time', (t) => {
      it('axis by order and by time', async () => {
        const small = writePage(ARGS.tavik, null, t.path('small.html'));
        const rows = [[1, 0, 'GetMessage(out, 0, 0, 0) = 1', 0], [2, 0, 'SetWindowText(27, "a")', 900],
          [3, 0, 'GetMessage(out, 0, 0, 0) = 0', 1000]];
        const data = { format: 1, program: { name: 'ormend2', module: 'ORMEND2', description: '' },
          driver: 'x11', clock: 'real', lines: 3, script: [], rows,
          marks: [{ kind: 'caption', row: 2, t: 900, d: 0, text: 'a', label: 'a' }], frames: [], screenshot: null };
        await t.open(pageWithData(small, data, t.path('clock.html')));
        const at = async () => {
          const track = await t.box(await t.one('.lane-caption .track'));
          const mark = await t.box(await t.one('.lane-caption .mark'));
          return (mark.x - track.x) / track.width;
        };
        const near = (x, want) => assert.ok(Math.abs(x - want) <= 0.02, `${x} near ${want}`);
        near(await at(), 1 / 3);
        await t.click('#axis input[value=time]');
        near(await at(), 0.9);
        await t.click('#axis input[value=order]');
        near(await at(), 1 / 3);
      });
    });
  },
};

const wanted = positionals[0];
if (!GROUPS[wanted] || !ARGS.engine || !ARGS.ormend2 || !ARGS.tavik || !ARGS.source) {
  console.error(`usage: test_page.mjs --engine ENGINE --ormend2 EXE --tavik EXE --source DIR GROUP (${Object.keys(GROUPS).join(', ')})`);
  process.exit(2);
}
const absent = missing(ARGS.engine);
if (absent) {
  console.error(`${ARGS.engine}: ${absent}`);
  process.exit(mustHaveTools(ARGS.source) ? 1 : 77);
}
GROUPS[wanted]();
