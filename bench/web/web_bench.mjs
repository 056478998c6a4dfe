// The web build against the native one, in the same run:
//   node bench/web/web_bench.mjs NATIVE-BIN WEB-BUILD [ROUNDS]
// (WEB-BUILD: build-web/programs) prints each figure with its verdict:
//   - a complete drawing of ormend2: the time of one drawing, from a run of
//     1,001 drawings (the first, then 1,000 repaints that a script asks for)
//     less a run of the first alone, natively, under node, and in
//     Chromium (the same scripted run, offscreen in the page);
//   - a live drawing in Chromium's page at --pace=20, from its caption
//     "drawing" to the caption with its time: the pictures presented
//     against the animation frames of the run;
//   - 3,000 full repaints of tavik at 1000x700, likewise less a run of none;
//   - the time from the page's load to the complete figure on the canvas;
//   - a presentation's cost per frame in the page (copy and putImageData).
// Each figure is the median of ROUNDS (default 5).
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const [nativeArg, webBuild, roundsArg] = process.argv.slice(2);
const nativeBin = path.resolve(nativeArg);
const rounds = Number(roundsArg || 5);
const page = path.resolve(webBuild, "page");
// puppeteer-core from the checkout's npm packages (scripts/install-deps.sh).
const require = createRequire(new URL("../../", import.meta.url));
const puppeteer = require("puppeteer-core");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "web-bench-"));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const scripts = {
  drawings: "invalidate\n".repeat(1000),
  none: "# no input: the run ends after the first drawing\n",
  repaints: "resize 1000 700\n" + "invalidate\n".repeat(3000),
  resized: "resize 1000 700\n",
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

function serve() {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };
  const server = http.createServer((req, res) => {
    const p = new URL(req.url, "http://x").pathname;
    const file = path.join(page, p === "/" ? "index.html" : p);
    if (!file.startsWith(page) || !fs.existsSync(file)) return res.writeHead(404).end();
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

// Per unit: (a run with the work less a run without) / units, median over rounds.
async function differential(run, program, withWork, without, units) {
  const xs = [];
  for (let i = 0; i < rounds; i++) xs.push(((await run(program, withWork)) - (await run(program, without))) / units);
  return median(xs);
}

const rows = [];
const figure = (what, native, nodeMs, chromium, unit = "ms") => {
  const r = (x) => (x === undefined ? "-" : `${x.toFixed(2)} ${unit}`);
  const ratio = (x) => (x === undefined || !native ? "" : ` (${(x / native).toFixed(2)}x)`);
  rows.push(`${what.padEnd(44)} native ${r(native)}, node ${r(nodeMs)}${ratio(nodeMs)}, Chromium ${r(chromium)}${ratio(chromium)}`);
  return chromium / native;
};

const drawing = figure("a complete drawing of ormend2",
  await differential(async (p, s) => nativeRun(p, s), "ormend2", "drawings", "none", 1000),
  await differential(async (p, s) => nodeRun(p, s), "ormend2", "drawings", "none", 1000),
  await differential(chromiumRun, "ormend2", "drawings", "none", 1000));
figure("3,000 full repaints of tavik at 1000x700",
  await differential(async (p, s) => nativeRun(p, s), "tavik", "repaints", "resized", 1) ,
  await differential(async (p, s) => nodeRun(p, s), "tavik", "repaints", "resized", 1),
  await differential(chromiumRun, "tavik", "repaints", "resized", 1));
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
fs.rmSync(work, { recursive: true, force: true });
for (const r of rows) console.log(r);
const ok = drawing <= 1.5;
console.log(`verdict: the drawing in Chromium is ${drawing.toFixed(2)} times native: ${ok ? "within" : "NOT within"} 1.5`);
process.exit(ok ? 0 : 1);
