// Time to the first view of a trace page in headless Chromium and Firefox.
//
//   node bench/tracepage_view.mjs BUILD_DIR [ROUNDS]
//
// For ormend2's demo run (the docs' script) and for a run of ten complete
// drawings it writes the text trace and the trace page of the same run, then,
// in each engine, opens the page ROUNDS times (default 5) and gives the
// median time to its first view (data parsed; timeline, summary, pictures and
// the first rows of the tree built). The baseline, measured in the same run,
// is the same page with the view's script left out: the time the browser
// needs only to read and parse those bytes, so the ratio is what the view
// adds. Beside it, the page's size against the text trace's, and the time the
// same browser takes to show the text trace itself as a plain file (once; cut
// off at 120 s). Then, with the first paint's folded run opened, the median
// time from a jump of the tree's scroll to the second frame after it (two
// frames, 33 ms at 60 Hz, is the least it can be), and the time of a search
// by name and of one by numbers, which makes every line of the folded runs.
// Milliseconds.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { Browser, ENGINES, missing } from '../tests/platform/tracepage/support/browser.mjs';

const SOURCE = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const TEN_DRAWINGS = '# nine repaints after the first drawing: ten complete drawings\n' + 'invalidate\n'.repeat(9);

function writeRun(exe, script, dir, name) {
  const trace = path.join(dir, name + '.trace'), page = path.join(dir, name + '.html');
  const done = spawnSync(exe, ['--platform=offscreen', '--script=' + script, '--trace=' + trace, '--trace-page=' + page],
    { stdio: 'inherit', timeout: 600000 });
  if (done.status !== 0) throw new Error(`${exe} ended with ${done.status}`);
  return { trace, page };
}

// The page with its view's script emptied: the same bytes to read and parse, nothing built.
function withoutView(page, out) {
  const html = readFileSync(page, 'utf8');
  const start = html.lastIndexOf('<script>') + '<script>'.length;
  writeFileSync(out, html.slice(0, start) + html.slice(html.indexOf('</script>', start)));
  return out;
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b), h = s.length >> 1; return s.length % 2 ? s[h] : (s[h - 1] + s[h]) / 2; };

async function timePage(b, file) {
  await b.open(file, { timeout: 120000 });
  return b.page.evaluate(() => performance.getEntriesByName('first-view')[0].startTime);
}

// The load of a file that has no view, or null when it takes over 120 s.
async function timeLoaded(b, file) {
  try {
    await b.page.goto(pathToFileURL(file).href, { timeout: 120000, waitUntil: 'load' });
  } catch {
    return null;
  }
  return b.page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd);
}

async function rounds(n, measure) {
  const out = [];
  for (let i = 0; i < n; i++) out.push(await measure());
  return median(out);
}

// Opens the largest folded run; the median time from a jump of the tree's
// scroll to the second frame after it, and the time of two searches.
async function timeUse(b, page) {
  await b.open(page, { timeout: 120000 });
  await b.page.evaluate(() => {
    const e = document.querySelector('.lane-paint .mark.band');
    if (e) e.click();
    const f = document.querySelector('#tree .row.fold');
    if (f) f.click();
  });
  const opened = await b.page.evaluate(() => document.querySelectorAll('#tree .row.unfolded').length > 0);
  const scroll = await b.page.evaluate(() => new Promise((done) => {
    const tree = document.getElementById('tree'), times = [];
    let i = 0;
    const jump = () => {
      if (i === 40) { times.sort((a, b) => a - b); done(times[20]); return; }
      const t0 = performance.now();
      tree.scrollTop = (i * 0.618 % 1) * (tree.scrollHeight - tree.clientHeight);
      i++;
      requestAnimationFrame(() => requestAnimationFrame(() => { times.push(performance.now() - t0); jump(); }));
    };
    jump();
  }));
  const search = (query) => b.page.evaluate((query) => {
    const t0 = performance.now();
    document.getElementById('search').value = query;
    document.getElementById('search-form').requestSubmit();
    return [performance.now() - t0, document.getElementById('hit-count').textContent];
  }, query);
  return { opened, scroll, byName: await search('WM_PAINT'), byNumber: await search('LineTo(28, 300, 400)') };
}

const pad = (v, n) => String(v).padStart(n);

async function main() {
  if (process.argv.length < 3) {
    console.error('usage: node bench/tracepage_view.mjs BUILD_DIR [ROUNDS]');
    process.exit(2);
  }
  const exe = path.join(process.argv[2], 'bin', 'ormend2');
  const n = Number(process.argv[3] || 5);
  const tmp = mkdtempSync(path.join(os.tmpdir(), 'tracepage-bench-'));
  try {
    const ten = path.join(tmp, 'ten.script');
    writeFileSync(ten, TEN_DRAWINGS);
    const runs = [['docs demo', path.join(SOURCE, 'docs', 'ormend2-demo.script')], ['ten drawings', ten]].map(([name, script]) => {
      const files = writeRun(exe, script, tmp, name.replace(' ', '-'));
      const text = readFileSync(files.trace);
      let lines = 0;
      for (let at = text.indexOf(10); at >= 0; at = text.indexOf(10, at + 1)) lines++;
      return { name, lines, ...files, bare: withoutView(files.page, files.page + '.bare.html') };
    });
    console.log(`${'engine'.padEnd(9)}${'run'.padEnd(13)} ${pad('lines', 10)} ${pad('text MB', 8)} ${pad('page MB', 8)} ${pad('size', 5)} ` +
      `${pad('bare ms', 8)} ${pad('page ms', 8)} ${pad('ratio', 6)} ${pad('text ms', 8)}`);
    const uses = [];
    for (const engine of Object.keys(ENGINES)) {
      const absent = missing(engine);
      if (absent) { console.log(`${engine}: not measured: ${absent}`); continue; }
      const b = await Browser.launch(engine);
      try {
        for (const r of runs) {
          const bare = await rounds(n, () => timeLoaded(b, r.bare));
          const page = await rounds(n, () => timePage(b, r.page));
          const text = await timeLoaded(b, r.trace);
          const ts = statSync(r.trace).size, ps = statSync(r.page).size;
          console.log(`${engine.padEnd(9)}${r.name.padEnd(13)} ${pad(r.lines.toLocaleString('en-US'), 10)} ${pad((ts / 1e6).toFixed(1), 8)} ` +
            `${pad((ps / 1e6).toFixed(1), 8)} ${pad((ps / ts).toFixed(2), 5)} ${pad(bare.toFixed(0), 8)} ${pad(page.toFixed(0), 8)} ` +
            `${pad((page / bare).toFixed(2), 6)} ${pad(text === null ? '>120000' : text.toFixed(0), 8)}`);
          uses.push({ engine, name: r.name, ...await timeUse(b, r.page) });
        }
      } finally {
        await b.close();
      }
    }
    for (const u of uses)
      console.log(`${u.engine}, ${u.name}: a scroll of the tree${u.opened ? ' with a folded run opened' : ''} shows in ` +
        `${u.scroll.toFixed(1)} ms (median of 40 jumps); search WM_PAINT ${u.byName[0].toFixed(0)} ms (${u.byName[1]}), ` +
        `search a LineTo by its numbers ${u.byNumber[0].toFixed(0)} ms (${u.byNumber[1]})`);
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
}

await main();
