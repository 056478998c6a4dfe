// The trace's JSON (--trace-json) in another tool: speedscope's own built
// viewer, from the npm package pinned in package.json, served on a loopback
// port and driven in headless Chromium. What it made of the file is read
// back through its own Export.
//
//   node test_speedscope.mjs --ormend2 EXE --source DIR
//
// As test_page.mjs: a missing client or browser exits 77 (a skip) unless
// the set-up script has run or CI is set.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createReadStream, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { after, before, describe, it } from 'node:test';

import { Browser, missing, mustHaveTools } from './support/browser.mjs';

const { values: ARGS } = parseArgs({ options: { ormend2: { type: 'string' }, source: { type: 'string' } } });
const VIEWER = path.join(ARGS.source, 'node_modules', 'speedscope', 'dist', 'release');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.wasm': 'application/wasm' };

// The viewer's files, and the run's JSON at /run.json, on 127.0.0.1 only.
function serve(json) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = name === 'run.json' ? json : path.join(VIEWER, path.basename(name));
    if (!existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

// For each open of a frame whose name starts with PREFIX, the names of the
// frames open then, outermost first (speedscope's evented profile).
function stacks(exported, prefix) {
  const frames = exported.shared.frames.map((f) => f.name.split(' ')[0]);
  const profile = exported.profiles[exported.activeProfileIndex || 0];
  const open = [], found = [];
  for (const e of profile.events) {
    if (e.type === 'O') {
      open.push(frames[e.frame]);
      if (open[open.length - 1].startsWith(prefix)) found.push(open.join(' > '));
    } else open.pop();
  }
  return found;
}

describe('the demo run\'s JSON in speedscope (chromium)', () => {
  let tmp, browser, server, trace, downloads;
  before(async () => {
    tmp = mkdtempSync(path.join(os.tmpdir(), 'tracejson-'));
    const json = path.join(tmp, 'demo.json');
    const done = spawnSync(ARGS.ormend2, ['--platform=offscreen', '--script=' + path.join(ARGS.source, 'docs', 'ormend2-demo.script'),
      '--trace-json=' + json], { encoding: 'utf8', timeout: 120000 });
    assert.equal(done.status, 0, done.stderr);
    trace = JSON.parse(readFileSync(json, 'utf8'));
    server = await serve(json);
    downloads = path.join(tmp, 'downloads');
    browser = await Browser.launch('chromium');
    const cdp = await browser.page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    const base = `http://127.0.0.1:${server.address().port}/`;
    await browser.page.goto(base + 'index.html#profileURL=' + encodeURIComponent(base + 'run.json'));
    await browser.page.waitForFunction(() => document.body.innerText.includes('instance'), { timeout: 60000 });
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) server.close();
    rmSync(tmp, { recursive: true, force: true });
  });

  it('its flame graph has the nested dispatches', async () => {
    await browser.page.evaluate(() => Array.from(document.querySelectorAll('div')).find((d) => d.textContent.trim().endsWith('Export') &&
      d.children.length <= 1).click());
    const deadline = Date.now() + 30000;
    let file;
    while (Date.now() < deadline && !(file = existsSync(downloads) && readdirSync(downloads).find((f) => f.endsWith('.json'))))
      await new Promise((r) => setTimeout(r, 100));
    assert.ok(file, 'speedscope exported its profile');
    const exported = JSON.parse(readFileSync(path.join(downloads, file), 'utf8'));
    // the repaint that stops the first drawing: dispatched by the inner loop
    // inside the WM_PAINT that UpdateWindow sent
    // sent, with the program's frames between: in CheckMessage, levels of
    // kolmio down from MyDraw, in the outer paint's window procedure
    const inner = / > MainWndProcS > OuterPaint > MyDraw( > kolmio)+ > CheckMessage > DispatchMessage > /.source;
    assert.ok(stacks(exported, 'WM_PAINT').some((s) => new RegExp('UpdateWindow > WM_PAINT' + inner + 'WM_PAINT$').test(s)),
      stacks(exported, 'WM_PAINT').join('\n'));
    // the rubber line: a WM_MOUSEMOVE dispatched inside the big paint
    assert.ok(stacks(exported, 'WM_MOUSEMOVE').some((s) => new RegExp('DispatchMessage > WM_PAINT' + inner + 'WM_MOUSEMOVE$').test(s)),
      stacks(exported, 'WM_MOUSEMOVE').join('\n'));
  });

  it('a box of its chart names its call and arguments', async () => {
    // The first paint's box: a row of 20 pixels a depth under the chart's
    // ruler (below UpdateWindow and the program's WinMain), at its middle in time.
    const events = trace.traceEvents.filter((e) => e.ph === 'X');
    const start = Math.min(...events.map((e) => e.ts)), end = Math.max(...events.map((e) => e.ts + e.dur));
    const paint = events.filter((e) => e.name === 'WM_PAINT').sort((a, b) => a.ts - b.ts)[0];
    const depth = events.filter((e) => e.ts < paint.ts && e.ts + e.dur > paint.ts + paint.dur).length;
    const canvases = await browser.page.$$('canvas');
    const chart = await canvases[canvases.length - 1].boundingBox();
    const x = chart.x + (paint.ts + paint.dur / 2 - start) / (end - start) * chart.width;
    await browser.page.mouse.move(x, chart.y + 20 + depth * 20 + 10);
    await browser.page.waitForFunction((line) => document.body.innerText.includes(`"line":${line}`), { timeout: 10000 }, paint.args.line);
    assert.ok((await browser.page.evaluate(() => document.body.innerText)).includes(`WM_PAINT {"line":${paint.args.line},"args":"27, 0, 0"`));
  });
});

const absent = missing('chromium') || (existsSync(path.join(VIEWER, 'index.html')) ? null :
  'the npm package speedscope is not installed (scripts/install-deps.sh runs npm ci)');
if (absent) {
  console.error(`speedscope test: ${absent}`);
  process.exit(mustHaveTools(ARGS.source) ? 1 : 77);
}
