// The web build against the native one, in the same run:
//   node bench/web/web_bench.mjs NATIVE-BIN WEB-BUILD [ROUNDS]
// (NATIVE-BIN: build/bin, whose ../bench/web/poll-bench is the native
// bench program; WEB-BUILD: build-web/programs) prints each figure with its
// verdict:
//   - a complete drawing of ormend2: the time of one drawing, from a run of
//     1,001 drawings (the first, then 1,000 repaints that a script asks for)
//     less a run of the first alone, natively, under node, and in
//     Chromium (the same scripted run, offscreen in the page);
//   - 3,000 full repaints of tavik at 1000x700, likewise less a run of none;
//   - the empty poll: poll-bench's own figure (bench/web/POLL.cpp), natively,
//     under node and in the page's worker, where the page raises the poll
//     flag each animation frame;
//   - a pointer event's time to its WM_MOUSEMOVE: in the page, from the
//     pointermove dispatched on the canvas to poll-bench's count of the
//     message moving, the program blocked in GetMessage before each; natively
//     and under node, a scripted mouse-move of ormend2 offscreen (a run of
//     220,000 less a run of 20,000), which has no event from outside;
//   - a live drawing in Chromium's page at --pace=20, from its caption
//     "drawing" to the caption with its time: the pictures presented
//     against the animation frames of the run;
//   - the time from the page's load to the complete figure on the canvas;
//   - a presentation's cost per frame in the page (copy and putImageData).
// Each round measures every side in turn, so that the machine's load falls
// on all of them alike; each figure is the median of ROUNDS (default 7).
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const [nativeArg, webBuild, roundsArg] = process.argv.slice(2);
// Other work on the machine weighs on every figure: said with them.
const loadBefore = os.loadavg()[0].toFixed(1);
const nativeBin = path.resolve(nativeArg);
const rounds = Number(roundsArg || 7);
const page = path.resolve(webBuild, "page");
const benchPage = path.resolve(webBuild, "bench_web", "page");
// puppeteer-core from the checkout's npm packages (scripts/install-deps.sh).
const require = createRequire(new URL("../../", import.meta.url));
const puppeteer = require("puppeteer-core");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "web-bench-"));
// Gone however the bench ends, a failure too.
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const scripts = {
  drawings: "invalidate\n".repeat(1000),
  none: "# no input: the run ends after the first drawing\n",
  repaints: "resize 1000 700\n" + "invalidate\n".repeat(3000),
  resized: "resize 1000 700\n",
  // Moves: the first ones in a run pay a cost of their own once (under
  // node, some 40 ms), which a run of fewer moves pays too.
  moves: Array.from({ length: 220000 }, (_, i) => `mouse-move ${100 + (i % 2)} 100\n`).join(""),
  fewMoves: Array.from({ length: 20000 }, (_, i) => `mouse-move ${100 + (i % 2)} 100\n`).join(""),
};
for (const [n, text] of Object.entries(scripts)) fs.writeFileSync(path.join(work, `${n}.script`), text);

// Milliseconds of one process run.
function time(command, args) {
  const t = process.hrtime.bigint();
  execFileSync(command, args, { cwd: work });
  return Number(process.hrtime.bigint() - t) / 1e6;
}
const nativeRun = (program, script) => time(path.join(nativeBin, program), [`--script=${script}.script`]);
const nodeRun = (program, script) =>
  time("node", ["--no-experimental-fetch", path.resolve(webBuild, "bin", `${program}.js`), `--script=${script}.script`]);
// poll-bench's empty poll, in nanoseconds, from its first line.
const emptyPoll = (command, args) =>
  Number(/^empty-poll (\S+)/.exec(execFileSync(command, [...args, "--platform=offscreen"], { cwd: work, encoding: "utf8" }))[1]);
const nativePoll = () => emptyPoll(path.resolve(nativeBin, "..", "bench", "web", "poll-bench"), []);
const nodePoll = () => emptyPoll("node", ["--no-experimental-fetch", path.resolve(webBuild, "bench_web", "poll-bench.js")]);

function serve() {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };
  const server = http.createServer((req, res) => {
    const p = new URL(req.url, "http://x").pathname;
    // The bench's program beside the page's own.
    const dir = p.startsWith("/poll-bench.") ? benchPage : page;
    const file = path.join(dir, p === "/" ? "index.html" : p);
    if (!file.startsWith(dir) || !fs.existsSync(file)) return res.writeHead(404).end();
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "text/plain" }).end(fs.readFileSync(file));
  });
  return new Promise((r) => server.listen(0, "127.0.0.1", () => r(server)));
}

const server = await serve();
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true,
  userDataDir: path.join(work, "profile"),
  args: ["--disable-gpu", "--no-first-run", ...(process.getuid() === 0 ? ["--no-sandbox"] : [])],
});
const tab = await browser.newPage();
await tab.setViewport({ width: 1300, height: 1000 });
await tab.goto(url);
await tab.waitForFunction(() => self.crossOriginIsolated && document.body.dataset.ready === "1", { timeout: 20000 });

// One run in the page: its captions, when the run ended.
async function pageRun(program, script) {
  await tab.select("#program", program);
  await tab.$eval("#pace", (e) => { e.value = ""; });
  await tab.select("#script", script ? "typed" : "");
  await tab.select("#plays", "offscreen");  // the same run as natively and under node
  await tab.$eval("#typed", (e, v) => { e.value = v; }, script);
  const t = await tab.evaluate(() => performance.now());
  await tab.click("#run");
  await tab.waitForFunction(() => document.getElementById("page").dataset.exit !== "", { timeout: 120000, polling: 10 });
  const end = await tab.evaluate(() => performance.now());
  return { ms: end - t, ...(await tab.evaluate(() => ({ ...document.getElementById("page").dataset }))) };
}
const chromiumRun = async (program, script) => (await pageRun(program, scripts[script])).ms;

// The live drawing, paced: from the caption that says it draws to the one
// with its time, with the frames presented and the animation frames.
async function liveDrawing() {
  await tab.select("#program", "ormend2");
  await tab.select("#script", "");
  await tab.$eval("#pace", (e) => { e.value = "20"; });
  await tab.click("#run");
  await tab.waitForFunction(() => /s\.$/.test(document.getElementById("caption").textContent), { timeout: 60000 });
  const d = await tab.evaluate(() => ({ ...document.getElementById("page").dataset }));
  await tab.click("#close");
  await tab.waitForFunction(() => document.getElementById("page").dataset.exit !== "", { timeout: 20000 });
  const c = JSON.parse(d.captions);
  await tab.$eval("#pace", (e) => { e.value = ""; });
  return { ms: c[c.length - 1][0] - c[0][0], presentMs: Number(d.presentMs), frames: Number(d.frames),
           ticks: Number(d.ticks) };
}

// From the navigation to the complete figure on the canvas.
async function loadToFigure() {
  const t = await browser.newPage();
  await t.goto(`${url}?program=ormend2&run`);
  await t.waitForFunction(() => /s\.$/.test(document.getElementById("caption").textContent), { timeout: 60000 });
  const c = JSON.parse(await t.evaluate(() => document.getElementById("page").dataset.captions));
  await t.close();
  return c[c.length - 1][1];
}

// poll-bench in the page: its empty poll, then pointer events dispatched on
// the canvas one at a time, each timed until the program's count of
// WM_MOUSEMOVE moves (the page's thread spins on it: nothing the program
// does for a move needs that thread), the program back in its wait between
// two; the median of the moves in milliseconds.
const pageLines = [];
tab.on("console", (m) => pageLines.push(m.text()));
async function pagePoll() {
  pageLines.length = 0;
  await tab.$eval("#program", (e) => {
    if (!e.querySelector('option[value="poll-bench"]')) e.add(new Option("poll-bench", "poll-bench"));
  });
  await tab.select("#program", "poll-bench");
  await tab.select("#script", "");
  await tab.click("#run");
  await tab.waitForFunction(() => !document.getElementById("window").hidden, { timeout: 20000 });
  const line = (key) => pageLines.map((l) => new RegExp(`^${key} (\\S+)`).exec(l)).find(Boolean);
  for (let waited = 0; !line("moves"); waited += 10) {
    if (waited > 30000) throw new Error("poll-bench in the page said nothing");
    await new Promise((r) => setTimeout(r, 10));
  }
  const moves = await tab.evaluate(async (at, n) => {
    const canvas = document.getElementById("client");
    const r = canvas.getBoundingClientRect();
    const ms = [];
    for (let i = 0; i < n; i++) {
      await new Promise((done) => setTimeout(done, 2));
      const count = new Int32Array(run.module.memoryBuffer(), at, 1);
      const before = Atomics.load(count, 0);
      const t = performance.now();
      // A move with no button, as the browser makes it (button -1).
      canvas.dispatchEvent(new PointerEvent("pointermove", { clientX: r.left + 10 + (i % 2), clientY: r.top + 10,
                                                              button: -1, buttons: 0, bubbles: true }));
      while (Atomics.load(count, 0) === before)
        if (performance.now() - t > 1000) throw new Error("a pointermove never became a WM_MOUSEMOVE");
      ms.push(performance.now() - t);
    }
    return ms.sort((a, b) => a - b)[Math.floor(n / 2)];
  }, Number(line("moves")[1]), 200);
  await tab.click("#close");
  await tab.waitForFunction(() => document.getElementById("page").dataset.exit !== "", { timeout: 20000 });
  return { poll: Number(line("empty-poll")[1]), moveMs: moves };
}

// (a run with the work less a run without) / units.
const per = async (run, program, withWork, without, units) =>
  ((await run(program, withWork)) - (await run(program, without))) / units;

// The page's first run of a program loads its script: not measured.
await chromiumRun("ormend2", "none");
await chromiumRun("tavik", "resized");

// Each round: every figure of every side in turn.
const sides = {
  drawing: { native: [], node: [], chromium: [] },
  repaints: { native: [], node: [], chromium: [] },
  poll: { native: [], node: [], chromium: [] },
  move: { native: [], node: [], chromium: [] },
};
const nativeAsync = async (p, s) => nativeRun(p, s);
const nodeAsync = async (p, s) => nodeRun(p, s);
for (let i = 0; i < rounds; i++) {
  for (const [side, run] of [["native", nativeAsync], ["node", nodeAsync], ["chromium", chromiumRun]]) {
    sides.drawing[side].push(await per(run, "ormend2", "drawings", "none", 1000));
    sides.repaints[side].push(await per(run, "tavik", "repaints", "resized", 1));
  }
  sides.move.native.push(1000 * (await per(nativeAsync, "ormend2", "moves", "fewMoves", 200000)));
  sides.move.node.push(1000 * (await per(nodeAsync, "ormend2", "moves", "fewMoves", 200000)));
  sides.poll.native.push(nativePoll());
  sides.poll.node.push(nodePoll());
  const p = await pagePoll();
  sides.poll.chromium.push(p.poll);
  sides.move.chromium.push(p.moveMs);
}

const rows = [];
// A figure's row: each side's median with the rounds' range, and its
// ratio to the native median.
function figure(what, xs, unit, digits = 2) {
  const native = median(xs.native);
  const r = (v) => `${median(v).toFixed(digits)} ${unit} [${Math.min(...v).toFixed(digits)}-${Math.max(...v).toFixed(digits)}]`;
  const side = (name, v) => (v.length ? `, ${name} ${r(v)} (${(median(v) / native).toFixed(2)}x)` : "");
  rows.push(`${what.padEnd(44)} native ${r(xs.native)}${side("node", xs.node)}${side("Chromium", xs.chromium)}`);
  return { node: median(xs.node) / native, chromium: median(xs.chromium) / native };
}
const drawing = figure("a complete drawing of ormend2", sides.drawing, "ms");
figure("3,000 full repaints of tavik at 1000x700", sides.repaints, "ms");
const poll = figure("the empty poll (PeekMessage, nothing queued)", sides.poll, "ns");
const chromiumMove = sides.move.chromium;
sides.move.chromium = [];
figure("a scripted mouse-move offscreen", sides.move, "us", 3);
rows.push(`${"a pointermove to its WM_MOUSEMOVE, in the page".padEnd(44)} ${median(chromiumMove).toFixed(3)} ms ` +
  `[${Math.min(...chromiumMove).toFixed(3)}-${Math.max(...chromiumMove).toFixed(3)}]`);

const live = [];
for (let i = 0; i < rounds; i++) live.push(await liveDrawing());
const liveMs = median(live.map((l) => l.ms));
rows.push(`${"a live drawing in the page, --pace=20".padEnd(44)} ${liveMs.toFixed(0)} ms, ` +
  `${median(live.map((l) => l.frames))} pictures presented in ${median(live.map((l) => l.ticks))} animation frames`);
rows.push(`${"a presentation (640x480) per frame".padEnd(44)} ${median(live.map((l) => l.presentMs)).toFixed(3)} ms`);
const loads = [];
for (let i = 0; i < rounds; i++) loads.push(await loadToFigure());
rows.push(`${"the page's load to the complete figure".padEnd(44)} ${median(loads).toFixed(0)} ms`);
await browser.close();
server.close();
for (const r of rows) console.log(r);
console.log(`method: medians of ${rounds} rounds [their range], each side in turn in each; ${os.cpus().length} ` +
  `processors, load average ${loadBefore} before the run`);
// The bounds: the drawing within 1.5 times native; the empty poll at the
// speed of the native one, taken as within the same 1.5.
const verdicts = [
  ["the drawing in Chromium", drawing.chromium, "within 1.5 times native"],
  ["the drawing under node", drawing.node, "within 1.5 times native"],
  ["the empty poll in the page", poll.chromium, "at the native speed (within 1.5 times)"],
  ["the empty poll under node", poll.node, "at the native speed (within 1.5 times)"],
];
for (const [what, x, bound] of verdicts)
  console.log(`verdict: ${what} is ${x.toFixed(2)} times native: ${x <= 1.5 ? "" : "NOT "}${bound}`);
process.exit(verdicts.every(([, x]) => x <= 1.5) ? 0 : 1);
