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
import { spawn, spawnSync } from 'node:child_process';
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

// How deep kolmio's recursion is at triangle n of the figure (1 for the
// first), by the program's own rule: the first has a height of 200, and a
// triangle of height at least 0.5 has three of half its height after it.
function triangleDepth(n) {
  let drawn = 0;
  const walk = (h, depth) => {
    if (++drawn === n) return depth;
    for (let i = 0; h >= 0.5 && i < 3; ++i) {
      const found = walk(h / 2, depth + 1);
      if (found) return found;
    }
    return 0;
  };
  return walk(200, 1);
}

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
// the widths of its words), the frames' (pictures), and the flame chart's
// and the ruler's (whose words depend on the zoom; the Flame group tests them).
async function laneTexts(t) {
  return t.js(() => Object.fromEntries(Array.from(document.querySelectorAll('#timeline .lane'), (l) => [l.className.replace('lane ', ''),
    l.querySelector('.track').innerText.split('\n').filter(Boolean)]).filter(([k]) => !['lane-paint', 'lane-frames', 'lane-flame', 'axis ruler'].includes(k))));
}

// The legend's keys that show, by the class that names each.
// The legend's keys for the run's marks that are shown (the flame chart's
// own keys stand for boxes every run has, and are always there).
async function legendShown(t) {
  return t.js(() => Array.from(document.querySelectorAll('#legend .key'), (k) => k).filter((k) => k.checkVisibility())
    .map((k) => k.classList[1]).filter((c) => !c.startsWith('flame-')));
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
        assert.match(first, /stopped by WM_PAINT at poll 5,000/);
        assert.match(first, /4,999 of 29,524 triangles/);
        assert.match(big, /went to its end/);
        assert.match(big, /29,524 of 29,524 triangles/);
        // the bands themselves say it, not only their tooltips
        assert.match(await b[0].evaluate((e) => e.textContent), /stopped by WM_PAINT at poll 5,000/);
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
          'lane-input': ['exposure', 'down', 'move', 'close request'],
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
        assert.ok(summary.includes('Mouse button down (WM_LBUTTONDOWN) at 560, 20, nested, from the inner loop, ' +
          'inside the big paint, after 3,999 of its triangles, at its poll 4,000 (row 45,078)'), summary);
        assert.ok(summary.includes('Script line 4 ran: at PeekMessage 9000: mouse-down 560 20'), summary);
      });

      it('a paint\'s triangles from its drawing calls, and its stop at its poll and its row', async () => {
        // a poll that takes a message draws nothing: the first paint's 1,000th takes a mouse move
        const script = t.path('poll.script'), trace = t.path('poll.txt');
        writeFileSync(script, 'at PeekMessage 1000: mouse-move 5 5\nat PeekMessage 3000: invalidate\n');
        await t.open(writePage(ARGS.ormend2, script, t.path('poll.html'), '--trace=' + trace));
        const lines = readFileSync(trace, 'utf8').split('\n');
        const paint = runData(t.path('poll.html')).marks.find((m) => m.kind === 'paint');
        // the trace's own count: outlines at the paint's depth up to its stop, and the poll it stopped at
        const within = lines.slice(paint.row - 1, paint.stop);
        const drawn = within.filter((l) => l.startsWith('    MoveTo(')).length;
        const polls = within.filter((l) => l.startsWith('    PeekMessage(')).length;
        assert.deepEqual([drawn, polls], [2998, 3000]);
        assert.match(lines[paint.stop - 1], /^    PeekMessage\(/);
        assert.match(lines[paint.stop], /# script line 2: at PeekMessage 3000: invalidate/);
        const summary = (await t.texts('#summary li')).join('\n');
        assert.ok(summary.includes(`A paint (WM_PAINT, BeginPaint), sent, from inside a call (row ${fmt(paint.row)}), drew 2,998 of 29,524 triangles ` +
          `and was stopped by WM_PAINT at poll 3,000 (row ${fmt(paint.stop)}).`), summary);
        assert.match(await t.text((await bands())[0]), /stopped by WM_PAINT at poll 3,000[\s\S]*2,998 of 29,524 triangles/);
        // the band ends at the stop, not at the paint's EndPaint
        const span = +(await (await bands())[0].evaluate((e) => e.dataset.span)), total = runData(t.path('poll.html')).lines;
        assert.ok(Math.abs(span - (paint.stop - paint.row + 1) / total) < 1e-9, JSON.stringify({ span, paint, total }));
        // the mouse move at that poll: after 999 triangles
        assert.ok(summary.includes('inside the paint, after 999 of its triangles, at its poll 1,000'), summary);
      });

      it('summary reads the run in order', async () => {
        const summary = await t.texts('#summary li');
        const paints = summary.filter((s) => s.includes('paint') && (s.includes('drew') || s.includes('ran')));
        assert.equal(paints.length, 3, summary.join('\n'));
        assert.match(paints[0], /stopped by WM_PAINT at poll 5,000/);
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

      it('keys act on the tree once a sentence or a mark has opened it, and the page says so', async () => {
        assert.match((await t.texts('#tree-keys'))[0], /tree in focus.*move, Enter opens or closes/);
        for (const pick of ['#summary li:nth-child(3) button', '.lane-script .mark']) {
          await t.js(() => { document.getElementById('summary').scrollTop = 0; });
          await t.click(pick);   // script line 3, inside the first drawing's folded run
          const at = +(await t.selectedRow()).seq.replace(/,/g, '');
          await t.browser.page.keyboard.press('ArrowDown');
          await t.settle();
          assert.equal((await t.selectedRow()).seq, fmt(at + 1), pick);
          assert.equal(await t.js(() => document.getElementById('summary').scrollTop), 0, pick + ': the list stayed');
          assert.equal(await t.js(() => document.activeElement.id), 'tree', pick);
        }
      });

      it('prints: the timeline to the paper\'s width, the sentences in full, the tree as far as open, the pictures',
        { skip: ARGS.engine !== 'chromium' && 'printing is tested in Chromium' }, async () => {
          const page = t.browser.page, screen = page.viewport();
          const laidOut = () => t.js(() => {
            const box = document.getElementById('timeline').getBoundingClientRect();
            const out = Array.from(document.querySelectorAll('#timeline .mark'), (m) => m.getBoundingClientRect())
              .filter((r) => r.left < box.left - 1 || r.right > box.right + 1).length;
            const summary = document.getElementById('summary');
            return { width: box.width, out, cut: summary.scrollHeight - summary.clientHeight,
              printed: document.querySelectorAll('#tree-print .row').length, text: document.getElementById('tree-print').innerText,
              pictures: Array.from(document.querySelectorAll('#pictures img'), (i) => i.complete && i.getBoundingClientRect().width > 0) };
          });
          const rows = runData(t.page).rows.length;
          await page.setViewport({ width: 720, height: 1000 });   // A4's width less its margins
          try {
            await page.emulateMediaType('print');
            await t.settle();
            let laid = await laidOut();
            assert.ok(laid.width <= 720 && laid.width > 500, JSON.stringify(laid.width));
            assert.equal(laid.out, 0, 'marks beyond the timeline\'s edges');
            assert.ok(laid.cut <= 1, 'the sentences cut: ' + laid.cut);
            assert.equal(laid.printed, rows, 'every row, the folded runs closed');
            assert.ok(laid.pictures.length > 3 && laid.pictures.every(Boolean), JSON.stringify(laid.pictures));
            const pdf = Buffer.from(await page.pdf({ format: 'A4', printBackground: true })).toString('latin1');
            assert.ok((pdf.match(/\/Type\s*\/Page[^s]/g) || []).length >= 2);
            // a folded run opened is printed line by line
            await page.emulateMediaType('screen');
            await t.settle();
            assert.equal(await t.js(() => document.querySelectorAll('#tree-print .row').length), 0, 'the printed tree gone again');
            await t.click((await bands())[0]);
            await t.clickRow((await t.all('#tree .row.fold'))[0]);
            await page.emulateMediaType('print');
            await t.settle();
            laid = await laidOut();
            assert.ok(laid.printed > rows + 20000, laid.printed + ' rows printed');
            assert.match(laid.text, /MoveTo\(28, 280, 385\) = \{280, 385\}/);   // the run's last triangle
            // sixty sentences, more than the screen's list shows at once
            const script = t.path('moves.script');
            writeFileSync(script, 'mouse-move 1 1\n'.repeat(60));
            await t.open(writePage(ARGS.ormend2, script, t.path('moves.html')));
            await t.settle();
            laid = await laidOut();
            assert.ok(laid.cut <= 1, 'the sentences cut: ' + laid.cut);
            assert.ok((await t.texts('#summary li')).length > 60);
          } finally {
            await page.emulateMediaType('screen');
            await page.setViewport(screen);
          }
        });

      it('search finds the nested WM_PAINT', async () => {
        const hits = await t.search('WM_PAINT');
        const texts = await Promise.all(hits.map(t.text));
        const nested = texts.filter((h) => h.endsWith('> WM_PAINT(27, 0, 0)') && h.includes('depth 3'));
        assert.equal(nested.length, 1, texts.join('\n'));
        await t.click(await hits[texts.indexOf(nested[0])].$('button'));
        assert.match((await t.selectedRow()).text, /> WM_PAINT\(27, 0, 0\)/);
      });

      it('the program\'s frames: in the run data and in the breadcrumb kept above the tree', async () => {
        const data = runData(t.page);
        const path = (id) => { const out = []; for (; id > 0; id = data.stacks[id][0]) out.unshift(data.stacks[id][1]); return out; };
        // the first drawing's nested WM_PAINT and the call that dispatched it
        const at = data.rows.findIndex((r) => Array.isArray(r) && r[1] === 3 && r[2] === '> WM_PAINT(27, 0, 0)');
        const dispatch = data.rows[at - 1];
        assert.match(dispatch[2], /^DispatchMessage\(/);
        const frames = path(dispatch[4]);
        // at the 5,000th poll, in the kolmio of triangle 5,000 and those above it
        const depth = triangleDepth(5000);
        assert.deepEqual(frames, ['WinMain', 'MainWndProcS', 'OuterPaint', 'MyDraw', ...Array(depth).fill('kolmio'), 'CheckMessage']);
        // the outer WM_PAINT came from UpdateWindow, in WinMain
        assert.deepEqual(path(data.rows[at][4]), frames);
        const hits = await t.search('WM_PAINT');
        const texts = await Promise.all(hits.map(t.text));
        await t.click(await hits[texts.findIndex((h) => h.endsWith('> WM_PAINT(27, 0, 0)') && h.includes('depth 3'))].$('button'));
        const crumbs = await t.texts('#breadcrumb > *');
        assert.deepEqual(crumbs, ['WinMain', 'UpdateWindow', '> WM_PAINT', 'MainWndProcS', 'OuterPaint', 'MyDraw', `kolmio \u00d7${depth}`,
          'CheckMessage', 'DispatchMessage', '> WM_PAINT']);
        // above the tree, which scrolled down to the row, and not with it
        const place = await t.js(() => ({ crumbs: document.getElementById('breadcrumb').getBoundingClientRect().bottom,
          tree: document.getElementById('tree').getBoundingClientRect().top, scrolled: document.getElementById('tree').scrollTop }));
        assert.ok(place.scrolled > 200 && place.crumbs <= place.tree + 1, JSON.stringify(place));
        assert.ok(await t.shown(await t.one('#breadcrumb')));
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

      it('script lines by their line in the file, formats as the window draws them', async () => {
        const file = readFileSync(path.join(ARGS.source, 'docs', 'tavik-demo.script'), 'latin1').split('\n');
        const listed = await t.js(() => Array.from(document.querySelectorAll('#script li'), (li) => [li.querySelector('.seq').textContent,
          li.textContent.slice(li.querySelector('.seq').textContent.length)]));
        assert.ok(listed.length > 0);
        for (const [n, text] of listed) assert.equal(file[+n - 1], text, `line ${n} of the script`);
        assert.deepEqual(await t.texts('.lane-script .mark'), ['line ' + listed[0][0] + ' \u2026 line ' + listed[listed.length - 1][0] + ' (' + listed.length + ')']);
        // each format's number as the window shows it: TextOut's text at the line's left
        const drawn = runData(t.page).rows.filter((r) => Array.isArray(r) && /^TextOut\(\d+, 10, /.test(r[2]))
          .map((r) => /"\s*(\w+)\s*"/.exec(r[2])[1]);
        const summary = (await t.texts('#summary li')).join(' ');
        const shown = /listed 5 formats: (.*?) \(row/.exec(summary)[1].split(', ').map((f) => f.split(' ')[0]);
        assert.deepEqual(shown, drawn);
        // parameters read as the platform knows them, the raw values beside
        const titles = await t.js(() => Array.from(document.querySelectorAll('.lane-flame .fbox'), (b) => b.title));
        assert.ok(titles.some((x) => x.startsWith('GetClipboardData(49152) = ') && x.includes('[c000 (49152) Link]')), titles.join('\n'));
        assert.ok(titles.some((x) => /^WM_SIZE\(\d+, 0, 0x01750250\) \[SIZE_RESTORED, 592 \u00d7 373\]/.test(x)), titles.join('\n'));
      });

      it('repaints list their formats', async () => {
        const repaints = await t.texts('.lane-paint .mark.kind-repaint');
        assert.equal(repaints.length, 1);
        assert.match(repaints[0], /5 formats/);
        const summary = (await t.texts('#summary li')).join(' ');
        // the numbers as tavik draws them, in hex, with the decimal beside where it differs
        assert.match(summary, /A repaint listed 5 formats: 1 CF_TEXT, 7 CF_OEMTEXT, c000 \(49152\) Link, 81 \(129\) CF_DSPTEXT, 200 \(512\)/);
        assert.match(summary, /Clipboard: OpenClipboard.*GetClipboardData \u00d75.*CloseClipboard/);
        // tavik does not poll: its paint is not a drawing that stopped or drew nothing
        assert.match(summary, /A paint \(WM_PAINT, BeginPaint\), sent, from inside a call \(row \d+\), drew the listing\./);
        assert.ok(!summary.includes('drew nothing'), summary);
        t.noConsoleErrors();
      });

      it('a repaint that --follow-clipboard made names the change and its new owner', async () => {
        const script = t.path('follow.script');
        writeFileSync(script, 'clipboard-text first\nclipboard-text second\n');
        const followed = writePage(ARGS.tavik, script, t.path('follow.html'), '--follow-clipboard');
        await t.open(followed);
        const summary = await t.texts('#summary li');
        for (const n of [1, 2])
          assert.ok(summary.some((l) => l.startsWith('A repaint, after the clipboard changed: new owner script line ' + n + ' (before row')),
            String(summary));
        // without the option the same lines repaint nothing
        await t.open(writePage(ARGS.tavik, script, t.path('unfollowed.html')));
        assert.ok(!(await t.texts('#summary li')).some((l) => l.includes('clipboard changed')));
        await t.open(t.page);
      });

      it('each lane\'s marks once, from its elements and from its text', async () => {
        await assertEachMarkOnce(t, runData(t.page));
        assert.deepEqual(await laneTexts(t), {
          'lane-caption': ['\u201czorvic\u201d'],
          'lane-window': ['close', 'quit'],
          'lane-clipboard': ['Open', ...Array(5).fill('GetData'), 'Close'],
          'lane-input': ['new clipboard owner', 'close request'],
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
      // the script's lines without their numbers
      const scriptTexts = () => t.js(() => Array.from(document.querySelectorAll('#script li'), (li) => li.lastChild.textContent));
      const hitTexts = async (query) => (await Promise.all((await t.search(query)).map(t.text))).join(' ');

      it('a run with hostile clipboard shows it as text', async () => {
        await openAndPlant(t.page);
        const summary = (await t.texts('#summary li')).join(' ');
        assert.ok(summary.includes('</script><script>window.pwned=2</script>'), summary);
        assert.ok(summary.includes('c001 (49153) \u2026&amp;"q\'\ufffd'), summary);   // Windows-1252 0x85 and an undefined 0x9d
        // the raw bytes of the script's last line, decoded as Windows-1252
        assert.ok(summary.includes('c002 (49154) raw\u00e9\ufffd\u2026'), summary);
        assert.ok((await scriptTexts()).includes('at start: clipboard-add name:raw\u00e9\ufffd\u2026 "raw bytes \u00ff\u00fe"'));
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
        assert.deepEqual(await scriptTexts(), [p + '\ufffd\\x00']);
        const summary = (await t.texts('#summary li')).join(' ');
        assert.ok(summary.includes('The caption became \u201c' + p + '\ufffd\u201d'), summary);
        assert.ok(summary.includes('A repaint listed 2 formats: ' + p + ', c000 (49152) ' + p), summary);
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

  Bounds() {
    // A page of plain rows (and marks) on a page the program wrote.
    const runOf = (rows, marks = []) => ({ format: 1, program: { name: 'tavik', module: 'TAVIK', description: '' },
      driver: 'offscreen', clock: 'virtual', lines: rows.length, script: [], rows, marks, frames: [], screenshot: null });
    const plainRows = (n, text) => Array.from({ length: n }, (_, i) => [i + 1, 0, text(i), i + 1]);
    group('Bounds', 'the hits listed, the formats a repaint names and the rows printed: at each bound, and one past', (t) => {
      it('Find lists the first 500 hits and counts them all', async () => {
        const small = writePage(ARGS.tavik, null, t.path('small.html'));
        for (const [hits, count, step] of [
          [500, '500 lines', 'hit 1 of 500'],
          [501, '501 lines, the first 500 listed', 'hit 1 of 500 listed (501 in all)'],
        ]) {
          const rows = plainRows(hits + 10, (i) => (i < hits ? `Needle(${i})` : `Other(${i})`));
          await t.open(pageWithData(small, runOf(rows), t.path(`hits-${hits}.html`)));
          assert.equal((await t.search('Needle(')).length, 500, `${hits} hits`);
          assert.deepEqual(await t.texts('#hit-count'), [count]);
          await (await t.one('#search')).focus();
          await t.browser.page.keyboard.press('Enter');
          await t.settle();
          assert.deepEqual(await t.texts('#hit-step'), [step]);
        }
        t.noConsoleErrors();
      });

      it('a repaint\'s sentence and band name its first 12 formats, and say how many more', async () => {
        const small = writePage(ARGS.tavik, null, t.path('small.html'));
        for (const [n, more] of [[12, ''], [13, ' and 1 more']]) {
          const formats = Array.from({ length: n }, (_, i) => `${49152 + i} x${i}y`);
          const repaint = { kind: 'repaint', row: 2, t: 2, d: 0, label: 'WM_PAINT', hwnd: 27, end: 4, formats };
          await t.open(pageWithData(small, runOf(plainRows(6, () => 'GetMessage(out, 0, 0, 0) = 1'), [repaint]),
            t.path(`formats-${n}.html`)));
          const [sentence] = await t.texts('#summary li');
          assert.ok(sentence.includes(`listed ${n} formats: `) && sentence.includes(`x11y${more} (row 2)`), sentence);
          assert.ok(!sentence.includes('x12y'), sentence);
          const [band] = await t.texts('.lane-paint .mark.band .mark-label.minor');
          assert.ok(band.endsWith('x11y'), band);
        }
        t.noConsoleErrors();
      });

      it('prints the first 100,000 rows open in the tree, and says how many more',
        { skip: ARGS.engine !== 'chromium' && 'printing is tested in Chromium' }, async () => {
          const small = writePage(ARGS.tavik, null, t.path('small.html'));
          const page = t.browser.page;
          for (const [n, note] of [[100000, ''], [100001, '1 more row is open in the tree, not printed'],
                                   [100002, '2 more rows are open in the tree, not printed']]) {
            await t.open(pageWithData(small, runOf(plainRows(n, (i) => `LineTo(28, ${i}, 9) = 1`)), t.path(`print-${n}.html`)));
            await page.emulateMediaType('print');
            await t.settle();
            const printed = await t.js(() => ({ rows: document.querySelectorAll('#tree-print .row').length,
              note: Array.from(document.querySelectorAll('#tree-print p'), (p) => p.innerText).join('|') }));
            await page.emulateMediaType('screen');
            assert.deepEqual(printed, { rows: 100000, note }, `${n} rows open`);
          }
        });
    });
  },

  MarkWords() {
    const CASES = [  // mark, its lane, words of its sentence
      [{ kind: 'minimize', hwnd: 27 }, 'window', 'The window was minimised (row 2)'],
      [{ kind: 'restore', hwnd: 27 }, 'window', 'The window was restored (row 3)'],
      [{ kind: 'mouse', msg: 'WM_LBUTTONUP', x: 5, y: 6, nested: false, level: 1 },
        'mouse', 'Mouse button up (WM_LBUTTONUP) at 5, 6, taken by the main loop (row 4)'],
      [{ kind: 'clipboard', op: 'OpenClipboard', ok: false }, 'clipboard', 'Clipboard: OpenClipboard (1 failed)'],
      [{ kind: 'stopwatch', text: 'vessik: 3.00 s.', reading: '3.00' }, 'caption',
        'The stopwatch read \u201cvessik: 3.00 s.\u201d in the caption (row 6)'],
      [{ kind: 'paint', end: null, big: true, polls: 7, units: 7, of: 29524, ended: 'end', by: null, at: null, level: 1 },
        'paint', 'The big paint (row 7), through a window DC that the WM_PAINT handler takes after its EndPaint, ' +
          'drew 7 of 29,524 triangles and went to its end.'],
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

      it('a page of the run so far says so, its paint still going in sentence and band', async () => {
        const small = writePage(ARGS.tavik, null, t.path('small.html'));
        const paint = { kind: 'paint', row: 2, t: 2, d: 0, label: '', end: null, big: false, polls: 7, units: 7, of: null,
          ended: 'open', by: null, at: null, stop: null, level: 1 };
        const caption = { kind: 'caption', row: 5, t: 5, d: 0, label: '', hwnd: 27, text: 'x' };
        const CASES = [  // the page's run, its paint; its facts, the paint's sentence and band label
          [{ complete: false, driver: 'web', clock: 'real' }, paint,
            'the run so far, written while it went on \u00b7 web \u00b7 real time \u00b7 20 trace lines \u00b7 20 rows after folding',
            'drew 7 triangles and was still going when this page was written.', 'paint \u00b7 still going'],
          [{ complete: true, driver: 'offscreen', clock: 'virtual' }, { ...paint, end: 9, ended: 'end' },
            'offscreen \u00b7 virtual clock \u00b7 20 trace lines \u00b7 20 rows after folding',
            'drew 7 triangles and went to its end.', 'paint \u00b7 to its end'],
          // a paint that says nothing of its end, nor of what it drew
          [{ driver: 'x11', clock: 'real' }, { ...paint, end: 9, ended: undefined, units: null },
            'x11 \u00b7 real time \u00b7 20 trace lines \u00b7 20 rows after folding', '(row 2) ran.', 'paint'],
        ];
        for (const [i, [run, mark, facts, said, label]] of CASES.entries()) {
          const data = { format: 1, program: { name: 'ormend2', module: 'ORMEND2', description: '' }, ...run, lines: 20,
            script: [], rows: Array.from({ length: 20 }, (_, r) => [r + 1, 0, 'GetMessage(out, 0, 0, 0) = 1', r + 1]),
            marks: [mark, caption], frames: [], screenshot: null };
          await t.open(pageWithData(small, data, t.path(`so-far-${i}.html`)));
          assert.equal((await t.texts('#facts'))[0], facts);
          const [sentence] = await t.texts('#summary li');
          assert.ok(sentence.endsWith(said), sentence);
          assert.equal((await t.texts('.lane-paint .mark.band .mark-label'))[0], label);
          assert.equal((await t.all('.mark.band.open')).length, mark.ended === 'open' ? 1 : 0);
          assert.equal((await t.all('.mark.ordinary')).length, 1, 'the paint alone is an ordinary paint');
        }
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

// The flame chart, zoom and the ruler, a range, Find's stepping, deep links
// and the counts, against the text trace of the same run.
function traceLines(exe, script, file) {
  const done = spawnSync(exe, ['--platform=offscreen', '--trace=' + file, ...(script ? ['--script=' + script] : [])], { timeout: 120000 });
  if (done.status !== 0) throw new Error(`${exe} ended with ${done.status}`);
  return readFileSync(file, 'latin1').split('\n').slice(0, -1);
}

// A box of the flame chart by its row, read in one script: the timeline is
// drawn again as it zooms.
const flameBox = (t, row) => t.js((row) => {
  const b = document.querySelector(`.lane-flame .fbox[data-row="${row}"]`);
  if (!b) return null;
  const r = b.getBoundingClientRect();
  return { left: r.left, right: r.right, depth: +b.dataset.depth, cls: b.className, title: b.title };
}, row);

// The boxes drawn above the box of ROW whose rows hold it, from the top of
// the chart down: "kind:name" each.
const flameAbove = (t, row) => t.js((row) => {
  const inner = document.querySelector(`.lane-flame .fbox[data-row="${row}"]:not(.fbox-program)`).getBoundingClientRect();
  return Array.from(document.querySelectorAll('.lane-flame .fbox'), (b) => ({ r: b.getBoundingClientRect(), b }))
    .filter(({ r, b }) => r.top < inner.top && +b.dataset.row <= row && +b.dataset.last >= row)
    .sort((x, y) => x.r.top - y.r.top)
    .map(({ b }) => /fbox-(\w+)/.exec(b.className)[1] + ':' + /^\w+/.exec(b.title)[0]).join(' > ');
}, row);

// INNER stands under OUTER: within its extent, deeper.
const under = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 && inner.depth > outer.depth;

const rulerTicks = (t) => t.js(() => Array.from(document.querySelectorAll('.ruler .tick'), (e) => e.textContent));
const tickStep = (ticks) => +ticks[1].replace(/,/g, '') - +ticks[0].replace(/,/g, '');
const frames = (t) => t.js(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

Object.assign(GROUPS, {
  Flame() {
    group('Flame', 'the nesting as a flame chart to zoom into, a range counted, Find stepped, deep links, counts', (t) => {
      const script = path.join(ARGS.source, 'docs', 'ormend2-demo.script');
      before(() => {
        t.page = writePage(ARGS.ormend2, script, t.path('ormend2.html'));
        t.lines = traceLines(ARGS.ormend2, script, t.path('ormend2.trace'));
      });
      beforeEach(() => t.open(t.page));
      // the 1-based line of the first trace line from START that matches RE
      const rowOf = (re, start = 0) => {
        const i = t.lines.findIndex((l, k) => k >= start && re.test(l));
        assert.ok(i >= 0, 'a line ' + re);
        return i + 1;
      };
      const pageKey = async (key) => { await t.browser.page.keyboard.press(key); await frames(t); };

      it('the nested dispatches stand under the paints they interrupt', async () => {
        const first = rowOf(/^ {2}> WM_PAINT/), nested = rowOf(/^ {6}> WM_PAINT/, first);
        const big = rowOf(/^ {2}> WM_PAINT/, nested), move = rowOf(/> WM_MOUSEMOVE/);
        // the first paint fitted by a double click: the nested one, rows wide, is a box of its own
        await (await t.one(`.lane-flame .fbox[data-row="${first}"]`)).click({ count: 2 });
        await frames(t);
        const outer = await flameBox(t, first), inner = await flameBox(t, nested);
        assert.ok(inner, 'the nested WM_PAINT has a box');
        assert.match(outer.cls, /fbox-sent/);
        assert.match(inner.cls, /fbox-nested/);
        assert.ok(under(inner, outer), JSON.stringify([inner, outer]));
        assert.match(inner.title, /nested, from the inner loop/);
        assert.match(outer.title, /sent, from inside a call/);
        // the program's frames between, with the nested one fitted: the repaint
        // came in CheckMessage, in the kolmio of triangle 5,000 and those above
        // it, in MyDraw, in the outer paint's MainWndProcS
        await (await t.one(`.lane-flame .fbox[data-row="${nested}"]:not(.fbox-program)`)).click({ count: 2 });
        await frames(t);
        assert.equal(await flameAbove(t, nested), ['program:WinMain', 'call:UpdateWindow', 'sent:WM_PAINT', 'program:MainWndProcS',
          'program:OuterPaint', 'program:MyDraw', ...Array(triangleDepth(5000)).fill('program:kolmio'), 'program:CheckMessage',
          'call:DispatchMessage'].join(' > '));
        await pageKey('0');
        const bigBox = await flameBox(t, big), moveBox = await flameBox(t, move);
        assert.match(bigBox.cls, /fbox-main/);
        assert.match(moveBox.cls, /fbox-nested/);
        assert.ok(under(moveBox, bigBox), JSON.stringify([moveBox, bigBox]));
        await t.click(`.lane-flame .fbox[data-row="${big}"]`);
        assert.equal((await t.selectedRow()).seq, fmt(big));
        t.noConsoleErrors();
      });

      it('keys and the wheel zoom, and the ruler follows', async () => {
        const whole = await rulerTicks(t);
        for (let i = 0; i < 6; i++) await pageKey('+');
        const zoomed = await rulerTicks(t);
        assert.ok(tickStep(zoomed) < tickStep(whole), `${zoomed} finer than ${whole}`);
        await pageKey('ArrowRight');
        assert.notDeepEqual(await rulerTicks(t), zoomed);
        await pageKey('0');
        assert.deepEqual(await rulerTicks(t), whole);
        const track = await t.one('.lane-flame .track');
        const box = await track.boundingBox();
        await t.browser.page.mouse.move(box.x + box.width / 2, box.y + 5);
        await t.browser.page.mouse.wheel({ deltaY: -600 });
        await frames(t);
        assert.ok(tickStep(await rulerTicks(t)) < tickStep(whole));
      });

      it('a range on the ruler counts what it holds', async () => {
        const box = await (await t.one('.ruler .track')).boundingBox();
        const m = t.browser.page.mouse;
        await m.move(box.x + box.width * 0.1, box.y + 5);
        await m.down();
        await m.move(box.x + box.width * 0.4, box.y + 5, { steps: 4 });
        await m.up();
        const info = await t.text(await t.one('#range-info'));
        const r = /rows ([\d,]+)\u2013([\d,]+) \u00b7/.exec(info);
        assert.ok(r, info);
        const [a, b] = r.slice(1).map((x) => +x.replace(/,/g, ''));
        const inside = t.lines.slice(a - 1, b);
        const count = (re) => { const c = new Map(); for (const l of inside) { const k = re.exec(l); if (k) c.set(k[1], (c.get(k[1]) || 0) + 1); } return c; };
        const messages = count(/^ *> (\w+)/), calls = count(/^ *(\w+)\(/);
        const sum = (c) => Array.from(c.values()).reduce((x, y) => x + y, 0);
        assert.ok(info.includes(`${fmt(sum(messages))} message`), info);
        assert.ok(info.includes(`${fmt(sum(calls))} call`), info);
        const top = Array.from(calls.entries()).sort((x, y) => y[1] - x[1])[0];
        assert.ok(info.includes(`${top[0]} ${fmt(top[1])}`), info);
        assert.ok((await t.js(() => location.hash)) === `#rows=${a}-${b}`);
      });

      it('Find steps through its hits on the timeline', async () => {
        await t.type('#search', 'WM_PAINT(27', { clear: true });
        await t.browser.page.keyboard.press('Enter');
        await frames(t);
        const want = t.lines.flatMap((l, i) => (l.includes('WM_PAINT(27') ? [i + 1] : []));
        const marks = await t.js(() => Array.from(document.querySelectorAll('.lane-hits .hit-mark'), (m) => +m.dataset.row));
        assert.ok(marks.length > 0 && marks.every((r) => want.includes(r)), String(marks));
        const seen = [];
        for (let k = 0; k < 3; k++) {
          await t.browser.page.keyboard.press('Enter');
          await frames(t);
          seen.push(await t.text(await t.one('#hit-step')));
          const current = await t.js(() => +document.querySelector('.lane-hits .hit-mark.current').dataset.row);
          assert.equal(current, want[k]);
          assert.equal((await t.selectedRow()).seq, fmt(want[k]));
        }
        assert.deepEqual(seen, [1, 2, 3].map((k) => `hit ${k} of ${want.length}`));
        await t.browser.page.keyboard.down('Shift');
        await t.browser.page.keyboard.press('Enter');
        await t.browser.page.keyboard.up('Shift');
        await frames(t);
        assert.equal(await t.text(await t.one('#hit-step')), `hit 2 of ${want.length}`);
        assert.equal((await t.selectedRow()).seq, fmt(want[1]));
      });

      it('a deep link opens at its row, and the link button gives it', async () => {
        const nested = rowOf(/^ {6}> WM_PAINT/);
        await t.browser.page.goto(t.browser.page.url().replace(/#.*$/, '') + `#row=${nested}`);
        await t.browser.page.waitForFunction(() => document.body.dataset.ready === '1');
        await frames(t);
        assert.equal((await t.selectedRow()).seq, fmt(nested));
        await t.click('#link');
        assert.ok((await t.js(() => document.getElementById('link-out').value)).endsWith(`#row=${nested}`));
      });

      it('the tree reads a caption as Windows-1252, as the timeline does, with the trace\'s escapes on hover', async () => {
        const row = rowOf(/SetWindowText\(27, "vessik: Piirret\\xe4\\xe4n\.\.\."\)/);
        await t.browser.page.goto(t.browser.page.url().replace(/#.*$/, '') + `#row=${row}`);
        await frames(t);
        const shown = await t.js(() => { const r = document.querySelector('#tree .row.selected'); return [r.innerText, r.title]; });
        assert.ok(shown[0].includes('SetWindowText(27, "vessik: Piirret\u00e4\u00e4n...")'), shown[0]);
        assert.equal(shown[1], t.lines[row - 1].trimStart());
        const caption = await t.texts('.lane-caption .mark.kind-caption');
        assert.ok(caption[0].includes('Piirret\u00e4\u00e4n'), String(caption));
      });

      it('Filter says what it keeps, and a message row in the tree says how it came', async () => {
        await t.type('#filter-name', 'WM_PAINT', { clear: true });
        await t.click('#filter-form button[type=submit]');
        const paints = t.lines.filter((l) => /^ *> WM_PAINT\(/.test(l)).length;
        assert.equal(await t.text(await t.one('#filter-said')), `Keeping the lines of WM_PAINT: ${paints} rows.`);
        const titles = await t.js(() => Array.from(document.querySelectorAll('#tree .row.msg'), (r) => r.title));
        assert.deepEqual(titles.map((x) => x.split(' \u2014 ')[1]), ['sent, from inside a call', 'nested, from the inner loop', 'taken by the main loop']);
        await t.type('#filter-name', 'NoSuchName', { clear: true });
        await t.click('#filter-form button[type=submit]');
        assert.match(await t.text(await t.one('#filter-said')), /: 0 rows \(no line matches/);
        await t.click('#filter-clear');
        assert.equal(await t.text(await t.one('#filter-said')), '');
      });

      it('the page makes the trace JSON itself: the nesting by time, nothing fetched', async () => {
        await t.js(() => {
          window.madeBlobs = [];
          const make = URL.createObjectURL;
          URL.createObjectURL = (blob) => { window.madeBlobs.push(blob); return make.call(URL, blob); };
        });
        await t.click('#export');
        const text = await t.js(() => window.madeBlobs[0].text());
        const trace = JSON.parse(text);
        const first = rowOf(/^ {2}> WM_PAINT/), nested = rowOf(/^ {6}> WM_PAINT/, first);
        const ev = (line) => trace.traceEvents.find((e) => e.ph === 'X' && e.args.line === line);
        const outer = ev(first), inner = ev(nested);
        assert.equal(outer.cat, 'sent');
        assert.equal(inner.cat, 'queued');
        assert.ok(inner.ts > outer.ts && inner.ts + inner.dur < outer.ts + outer.dur, JSON.stringify([inner, outer]));
        assert.equal(trace.otherData.lines, t.lines.length);
        t.noConsoleErrors();
      });

      it('the counts table counts every message by level', async () => {
        await t.click('#counts-box summary');
        const table = await t.js(() => Array.from(document.querySelectorAll('table.counts tr.count-message, table.counts tr.count-call'),
          (r) => Array.from(r.cells, (c) => c.textContent)));
        const by = Object.fromEntries(table.map((r) => [r[0] + ' ' + r[1], r.slice(2)]));
        const paints = t.lines.filter((l) => /^ *> WM_PAINT/.test(l)).length;
        // UpdateWindow's sent, the repaint's nested in the first drawing, the big paint's taken by the main loop
        assert.deepEqual(by['WM_PAINT message'], [fmt(paints), '1', '1', '1']);
        assert.equal(by['LineTo operation'][0], fmt(t.lines.filter((l) => l.trimStart().startsWith('LineTo(')).length));
      });
    });
  },

  Outline() {
    group('Outline', 'a partial repaint\'s picture outlines the region it drew', (t) => {
      it('the region of each paint on its picture, and hidden on request', async () => {
        const script = t.path('partial.script');
        writeFileSync(script, 'at start: clipboard-text Hello\ninvalidate 0 0 300 30\n');
        await t.open(writePage(ARGS.tavik, script, t.path('partial.html')));
        const outlines = () => t.js(() => Array.from(document.querySelectorAll('#pictures .pic'), (p) => {
          const img = p.querySelector('img').getBoundingClientRect(), o = p.querySelector('.invalid').getBoundingClientRect();
          return { partial: p.classList.contains('partial'), shown: o.width > 0,
            box: [(o.left - img.left) / img.width, (o.top - img.top) / img.height, o.width / img.width, o.height / img.height] };
        }));
        const [whole, partial] = await outlines();
        assert.equal(whole.partial, false);
        assert.equal(partial.partial, true);
        // 300 by 30 of the 592 by 373 client area, from its top left
        const near = (got, want) => got.forEach((v, i) => assert.ok(Math.abs(v - want[i]) < 0.02, `${got} near ${want}`));
        near(partial.box, [0, 0, 300 / 592, 30 / 373]);
        await t.click('#outline-toggle');
        assert.deepEqual((await outlines()).map((o) => o.shown), [false, false]);
      });
    });
  },

  X11Tavik() {
    group('X11Tavik', 'on an X server of the test\'s own: a new clipboard owner and a resize in the input lane, the repaint\'s cause', (t) => {
      // Xvfb on a display it picks (-displayfd), stopped with the group;
      // -noreset, or the end of the first client (an xdotool search) resets
      // it and the program's connection made meanwhile is refused
      let xvfb = null, display = null;
      before(async () => {
        xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten', 'tcp', '-noreset'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
        display = ':' + await new Promise((done, fail) => {
          let got = '';
          xvfb.stdio[3].on('data', (d) => { got += d; if (got.includes('\n')) done(got.trim()); });
          xvfb.on('exit', () => fail(new Error('Xvfb ended before it gave its display')));
        });
      });
      after(() => { if (xvfb) xvfb.kill(); });
      const x = (cmd, ...args) => spawnSync(cmd, args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: 20000 });

      it('the input lane has the resize, the new owner and what got no message, and the repaint names the resize', async () => {
        const page = t.path('x11.html');
        const tavik = spawn(ARGS.tavik, ['--platform=x11', '--trace-page=' + page], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'] });
        let err = '', code = null;
        tavik.stderr.on('data', (d) => { err += d; });
        const ended = new Promise((done) => tavik.on('exit', (c) => { code = c; done(c); }));
        let win = '';
        for (const deadline = Date.now() + 20000; !win && code === null && Date.now() < deadline;) {
          win = x('xdotool', 'search', '--pid', String(tavik.pid)).stdout.trim().split('\n')[0];
          if (!win) await new Promise((r) => setTimeout(r, 100));
        }
        assert.ok(win, `tavik's window (tavik ended with ${code}: ${err})`);
        // another program takes the clipboard, then the window is resized: the repaint lists what it holds
        const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-i'], { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'ignore', 'ignore'] });
        owner.stdin.end('from another program');
        await new Promise((r) => setTimeout(r, 500));
        assert.equal(x('xdotool', 'windowsize', win, '700', '500').status, 0);
        await new Promise((r) => setTimeout(r, 800));
        // a right button, a key, and focus, which the programs have no message for
        x('xdotool', 'windowfocus', '--sync', win);
        x('xdotool', 'mousemove', '--window', win, '30', '40', 'click', '3');
        x('xdotool', 'key', '--window', win, 'a');
        await new Promise((r) => setTimeout(r, 300));
        x('xdotool', 'windowclose', win);
        assert.equal(await ended, 0);
        owner.kill();
        await t.open(page);
        const lane = await t.texts('.lane-input .mark');
        assert.ok(lane.includes('new clipboard owner'), String(lane));
        assert.ok(lane.includes('resize 700\u00d7500'), String(lane));
        const summary = await t.texts('#summary li');
        // a right button and a key are messages of the program's; focus is none
        for (const [said, became] of [['Input: right button down at 30, 40', 'queued WM_RBUTTONDOWN'],
          ['Input: key down (virtual-key 0x41)', 'queued WM_KEYDOWN'], ['Input: key up (virtual-key 0x41)', 'queued WM_KEYUP'],
          ['Input: focus in', 'no message']])
          assert.ok(summary.some((l) => l.startsWith(said) && l.includes(became)), said + ' in ' + String(summary));
        const resize = summary.find((l) => l.startsWith('Input: resize to 700 \u00d7 500'));
        assert.ok(resize && resize.includes('queued WM_SYSCOMMAND SC_SIZE'), String(summary));
        // the first repaint after it (the server may expose the window again later, for other repaints)
        const repaint = summary.slice(summary.indexOf(resize)).find((l) => l.startsWith('A repaint'));
        assert.ok(repaint && repaint.includes('after the resize to 700 \u00d7 500'), String(summary));
      });
    });
  },

  FlameHostile() {
    group('FlameHostile', 'names and inputs in the new places stay text', (t) => {
      it('a hostile name in a box, the input lane, the counts and the export', async () => {
        const small = writePage(ARGS.tavik, null, t.path('small.html'));
        const evil = '<img src=x onerror=window.pwned=1>';
        const rows = [[1, 0, 'DispatchMessage({27, WM_PAINT})', 0], [2, 1, '> ' + evil + '(27, 0, 0)', 0],
          [3, 2, evil + '(1) = 1', 0], [4, 1, '< 0', 0]];
        const data = { format: 1, program: { name: evil, module: 'X', description: evil }, driver: 'offscreen', clock: 'virtual',
          lines: 4, script: [], rows, marks: [], frames: [], screenshot: null,
          inputs: [{ row: 2, t: 0, kind: evil, hwnd: 27, v: [1, 2], msg: evil, wParam: 0, lParam: 0, none: evil }] };
        await t.open(pageWithData(small, data, t.path('hostile.html')));
        await t.click('#counts-box summary');
        await t.click('#export');
        assert.equal(await t.js(() => (window.pwned === undefined ? null : window.pwned)), null);
        assert.equal(await t.js(() => document.querySelectorAll('img[src=x]').length), 0);
        const titles = await t.js(() => Array.from(document.querySelectorAll('.fbox'), (b) => b.title).join(' '));
        assert.ok(titles.includes(evil), titles);
        assert.ok((await t.text(await t.one('#summary'))).includes(evil));
        assert.ok((await t.text(await t.one('#counts'))).includes(evil));
        t.noConsoleErrors();
      });
    });
  },
});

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
