// The page in headless Chromium, against the native programs:
//   node page_test.mjs NATIVE-BIN PAGE-DIR WORK [CASE...]
// serves PAGE-DIR from a static server of its own on a loopback port,
// drives Debian's Chromium (CHROMIUM names another) through puppeteer-core
// (the checkout's npm packages, scripts/install-deps.sh), and compares what the canvas shows with the native
// program's screenshots, made in WORK.  One line per case, "ok NAME" or
// "FAIL NAME: why"; the exit status is the number of cases that failed.
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const [nativeBin, pageArg, work, ...only] = process.argv.slice(2);
const pageDir = path.resolve(pageArg);
const require = createRequire(new URL("../../../../", import.meta.url));
const puppeteer = require("puppeteer-core");
fs.mkdirSync(work, { recursive: true });

// The native screenshot of a run: the program's offscreen run with the script.
function native(name, program, script, args = []) {
  const png = path.resolve(work, `${name}.png`);
  const scriptFile = path.resolve(work, `${name}.script`);
  fs.writeFileSync(scriptFile, script);
  execFileSync(path.join(nativeBin, program), [`--script=${scriptFile}`, `--screenshot=${png}`, ...args]);
  return fs.readFileSync(png).toString("base64");
}

// The key and button messages that the program dispatched, from a trace
// (without the window's handle), up to the close that Alt+F4 makes.
function inputMessages(lines) {
  const got = [];
  for (const line of lines) {
    const m = /^\s*> (WM_(?:SYS)?(?:KEY(?:DOWN|UP)|CHAR)|WM_[LRM]BUTTON(?:DOWN|UP)|WM_SYSCOMMAND)\(\d+, (\S+), (\S+)\)$/.exec(line);
    if (!m) continue;
    got.push(m.slice(1).join(" "));
    if (m[1] === "WM_SYSCOMMAND") break;
  }
  return got;
}

// The same of the native program's offscreen run with the script.
function nativeInput(name, program, script) {
  const trace = path.resolve(work, `${name}.trace`);
  const scriptFile = path.resolve(work, `${name}.script`);
  fs.writeFileSync(scriptFile, script);
  execFileSync(path.join(nativeBin, program), [`--script=${scriptFile}`, `--trace=${trace}`]);
  return inputMessages(fs.readFileSync(trace, "utf8").split("\n"));
}

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm",
                ".script": "text/plain" };
function serve() {
  const server = http.createServer((req, res) => {
    const file = path.join(pageDir, decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/\/$/, "/index.html"));
    if (!file.startsWith(pageDir) || !fs.existsSync(file)) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until check() in the page is true; false after seconds.
// Whether check comes true within the seconds; a wait cut by a navigation
// (the service worker's reload) is waited again in the new page.
async function until(page, check, arg, seconds = 30) {
  for (const deadline = Date.now() + seconds * 1000; Date.now() < deadline;) {
    try {
      await page.waitForFunction(check, { timeout: Math.max(1, deadline - Date.now()), polling: 50 }, arg);
      return true;
    } catch (e) {
      if (e.name === "TimeoutError") return false;
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  return false;
}

const state = (page) => page.evaluate(() => ({ ...document.getElementById("page").dataset,
  caption: document.getElementById("caption").textContent, status: document.getElementById("status").textContent,
  errors: document.getElementById("errors").textContent }));

// Chooses the program and options and presses Run.
async function run(page, program, { pace = "", script = "", typed = "", args = "" } = {}) {
  await page.select("#program", program);
  await page.$eval("#pace", (e, v) => { e.value = v; }, pace);
  await page.$eval("#args", (e, v) => { e.value = v; }, args);
  await page.select("#script", typed ? "typed" : script);
  if (typed) await page.$eval("#typed", (e, v) => { e.value = v; }, typed);
  await page.click("#run");
}

// A drawing of ormend2 is complete when the caption shows its time.
const drawn = () => /^vessik: [0-9.]+ s\.$/.test(document.getElementById("caption").textContent);
const ended = () => document.getElementById("page").dataset.exit !== "";

// How many pixels of the canvas (those at x0 or right of it and at y0 or
// below) differ from the PNG; a message when the sizes differ.
function differing(page, png, x0 = 0, y0 = 0) {
  return page.evaluate(async (b64, x0, y0) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.getElementById("client");
    if (c.width !== img.width || c.height !== img.height) return `the canvas is ${c.width}x${c.height}, the screenshot ${img.width}x${img.height}`;
    const ref = new OffscreenCanvas(img.width, img.height).getContext("2d");
    ref.drawImage(img, 0, 0);
    const a = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    const b = ref.getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let y = y0; y < c.height; y++)
      for (let x = x0; x < c.width; x++) {
        const i = (y * c.width + x) * 4;
        if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++;
      }
    return n;
  }, png, x0, y0);
}

// The canvas's top left in the page, for the pointer.
async function origin(page) {
  return page.$eval("#client", (c) => { const r = c.getBoundingClientRect(); return { x: r.left, y: r.top }; });
}

// tavik traced to standard output (the page's console) while the test
// types and clicks on its frame, ended by Alt+F4; what it dispatched
// against the native run of the script, and the exit code 0.
async function inputRun(page, name, script, act, want = nativeInput(name, "tavik", script)) {
  const lines = [];
  page.on("console", (m) => lines.push(m.text()));
  await run(page, "tavik", { args: "--trace=-" });
  if (!(await until(page, () => document.getElementById("page").dataset.state === "shown", null, 20))) return "no window";
  if (!(await page.evaluate(() => document.activeElement === document.getElementById("window"))))
    return "the frame did not take the focus when shown";
  await act();
  await page.keyboard.down("Alt");
  await page.keyboard.press("F4");
  await page.keyboard.up("Alt");
  if (!(await until(page, ended, null, 20))) return "Alt+F4 did not end the program";
  const s = await state(page);
  if (s.exit !== "0") return `exit ${s.exit}: ${s.status}`;
  const got = inputMessages(lines);
  const first = got.findIndex((m, i) => m !== want[i]);
  if (first < 0 && got.length === want.length) return "";
  return `message ${first < 0 ? got.length : first}: ${JSON.stringify(got.slice(first, first + 3))}, natively ${JSON.stringify(want.slice(first, first + 3))}`;
}

// Clicks the trace page's button and reads the page it opens in a new tab:
// its run data, its header's facts and its timeline's paint bands' labels;
// a message when none came.
async function traceTab(page) {
  const opened = page.browser().waitForTarget((t) => t.opener() === page.target() && t.url().startsWith("blob:"),
                                              { timeout: 20000 });
  await page.click("#open-trace");
  let tab;
  try {
    tab = await (await opened).page();
  } catch (e) {
    return `no trace page opened: ${(await state(page)).status}`;
  }
  if (!(await until(tab, () => document.body && document.body.dataset.ready === "1", null, 20))) {
    await tab.close();
    return "the trace page was not built";
  }
  const got = await tab.evaluate(() => ({
    data: JSON.parse(document.getElementById("run-data").textContent),
    facts: document.getElementById("facts").textContent,
    paints: [...document.querySelectorAll("#timeline .mark.band.kind-paint")].map((b) => b.textContent),
  }));
  await tab.close();
  return got;
}

// The paint marks of a trace page's data.
const paintsOf = (data) => data.marks.filter((m) => m.kind === "paint");

// Native and web traces with what differs between a real clock and the
// virtual one put aside: the messages' times (a MSG's fifth field), the
// stopwatch's reading in the caption, the instance in RegisterClass and
// CreateWindow.
function timesAside(trace) {
  const msgTime = (l) => {
    for (let p = l.indexOf(", {"); p >= 0; p = l.indexOf(", {", p + 1)) {
      let r = p;
      while (r > 0 && /\d/.test(l[r - 1])) r--;
      const open = l.lastIndexOf("{", r);
      if (r < p && open >= 0 && l.slice(open, r).split(",").length === 5) l = `${l.slice(0, r)}X${l.slice(p)}`;
    }
    return l;
  };
  return trace.split("\n").map((l) => msgTime(l)
    .replace(/^(RegisterClass\(\{0x0000, MainWndProcS, 0, 0, )\d+/, "$1X")
    .replace(/(vessik: )[0-9.]+( s\.)/g, "$1X$2")
    .replace(/^(CreateWindow\(.*)\b\d+(, NULL\))/, "$1X$2"));
}

// The first line where two traces differ, for a message; "" when they do not.
function firstDifference(a, b) {
  const i = a.findIndex((l, k) => l !== b[k]);
  if (i < 0 && a.length === b.length) return "";
  const at = i < 0 ? Math.min(a.length, b.length) : i;
  return `line ${at + 1}: ${JSON.stringify(a[at])}, natively ${JSON.stringify(b[at])}`;
}

const cases = {
  // The default run's complete figure, pixel for pixel the native screenshot.
  async "complete-drawing"(page) {
    const png = native("default", "ormend2", "");
    await run(page, "ormend2");
    if (!(await until(page, drawn))) return `no complete drawing: ${JSON.stringify(await state(page))}`;
    await sleep(300);  // the last frame presented
    const n = await differing(page, png);
    return n === 0 ? "" : `${n} pixels differ from the native screenshot`;
  },

  // A close during a paced drawing stops it, and the program ends with 0
  // when its main loop takes the next message: the pointer moved over the
  // window, as natively.
  async "close-paced"(page) {
    await run(page, "ormend2", { pace: "20" });
    if (!(await until(page, () => +document.getElementById("page").dataset.frames >= 5)))
      return "the paced drawing was not presented frame by frame";
    if (await page.evaluate(drawn)) return "the drawing was complete before the close";
    await page.click("#close");
    if (!(await until(page, () => !document.getElementById("caption").textContent.startsWith("vessik: Piirret"),
                      null, 10)))
      return "the drawing did not stop";
    const o = await origin(page);
    await page.mouse.move(o.x + 50, o.y + 50);
    if (!(await until(page, ended, null, 10))) return "the program did not end after the close";
    const s = await state(page);
    return s.exit === "0" && /exit code 0/.test(s.status) ? "" : `exit ${s.exit}: ${s.status}`;
  },

  // A resize during a paced drawing stops it, and the figure is drawn again
  // at the new size: the area it exposed is the native program's after the
  // same resize (the rest keeps what the first drawing had reached).
  async "resize-paced"(page) {
    const w = 800, h = 560;
    const png = native("resized", "ormend2", `at PeekMessage 2000: resize ${w} ${h}\n`);
    await run(page, "ormend2", { pace: "20" });
    if (!(await until(page, () => +document.getElementById("page").dataset.frames >= 5))) return "no paced drawing";
    const grip = await page.$eval("#grip", (g) => { const r = g.getBoundingClientRect(); return { x: r.left + 6, y: r.top + 6 }; });
    await page.mouse.move(grip.x, grip.y);
    await page.mouse.down();
    await page.mouse.move(grip.x + (w - 640), grip.y + (h - 480), { steps: 4 });
    await page.mouse.up();
    if (!(await until(page, (s) => document.getElementById("client").width === s[0] &&
                                   document.getElementById("client").height === s[1], [w, h], 10)))
      return `the canvas did not take ${w}x${h}`;
    if (!(await until(page, drawn, null, 60))) return "the figure was not drawn again";
    await sleep(300);
    const right = await differing(page, png, 640, 0), below = await differing(page, png, 0, 480);
    return right === 0 && below === 0 ? "" : `the exposed area differs: ${right} pixels right, ${below} below`;
  },

  // The bottom edge sizes the height alone, the right edge the width alone.
  async "resize-edges"(page) {
    await run(page, "ormend2");
    if (!(await until(page, drawn))) return "no complete drawing";
    const drag = async (id, dx, dy) => {
      const r = await page.$eval(id, (g) => { const b = g.getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2 }; });
      await page.mouse.move(r.x, r.y);
      await page.mouse.down();
      await page.mouse.move(r.x + dx, r.y + dy, { steps: 3 });
      await page.mouse.up();
    };
    const size = (w, h) => until(page, (s) => document.getElementById("client").width === s[0] &&
                                              document.getElementById("client").height === s[1], [w, h], 10);
    await drag("#edge-bottom", 30, 40);
    if (!(await size(640, 520))) return "the bottom edge did not give 640x520";
    await drag("#edge-right", 60, 30);
    return (await size(700, 520)) ? "" : "the right edge did not give 700x520";
  },

  // Minimised during a paced drawing, then restored: drawn whole again.
  async "minimise-restore"(page) {
    const png = native("default", "ormend2", "");
    await run(page, "ormend2", { pace: "20" });
    if (!(await until(page, () => +document.getElementById("page").dataset.frames >= 3))) return "no paced drawing";
    await page.click("#minimise");
    if (!(await until(page, () => document.getElementById("page").dataset.state === "minimised", null, 10)))
      return "the window was not minimised";
    if (await page.$eval("#window", (e) => !e.hidden)) return "the frame still shows while minimised";
    await page.click("#icon");
    if (!(await until(page, () => document.getElementById("page").dataset.state === "shown", null, 10)))
      return "the window was not restored";
    if (!(await until(page, drawn, null, 60))) return "the figure was not drawn again after the restore";
    await sleep(300);
    const n = await differing(page, png);
    return n === 0 ? "" : `${n} pixels differ after the restore`;
  },

  // A drag over the canvas draws the fan, as the same input does natively.
  async "drag-fan"(page) {
    const png = native("fan", "ormend2", "mouse-down 100 100\nmouse-move 300 50\nmouse-move 500 300\nmouse-up 500 300\n");
    await run(page, "ormend2");
    if (!(await until(page, drawn))) return "no complete drawing";
    const o = await origin(page);
    await page.mouse.move(o.x + 100, o.y + 100);
    await page.mouse.down();
    await page.mouse.move(o.x + 300, o.y + 50);
    await page.mouse.move(o.x + 500, o.y + 300);
    await page.mouse.up();
    await sleep(500);
    const n = await differing(page, png);
    return n === 0 ? "" : `${n} pixels differ from the native fan`;
  },

  // Keys on the frame reach the program as the script's do natively:
  // Shift and Control, a repeat, punctuation, Return and Escape, F10, a
  // key let go when the focus left the frame (its release elsewhere never
  // comes), a key typed elsewhere or on the caption's buttons not at all,
  // other layouts' keys; then Alt+F4 closes.
  async "keys"(page) {
    const script = ["key shift+a", "key ctrl+c", "key-down x", "key-down x", "key-up x", "key semicolon",
                    "key shift+1", "key return", "key escape", "key f10", "key-down q", "key-up q", "key e",
                    "key q", "key end", "key alt+f4"].join("\n");
    // Other layouts' keys: E typing the euro sign (0x80), the letter Q
    // where the US layout has A, the keypad's 1 without Num Lock.
    const want = nativeInput("keys", "tavik", script).map((m) => m.replace(/^WM_CHAR 0x0065 /, "WM_CHAR 0x0080 "));
    let focus = "";
    const why = await inputRun(page, "keys", script, async () => {
      const k = page.keyboard;
      await k.down("Shift"); await k.press("KeyA"); await k.up("Shift");
      await k.down("Control"); await k.press("KeyC"); await k.up("Control");
      await k.down("KeyX"); await k.down("KeyX"); await k.up("KeyX");
      await k.press("Semicolon");
      await k.down("Shift"); await k.press("Digit1"); await k.up("Shift");
      await k.press("Enter"); await k.press("Escape"); await k.press("F10");
      await k.down("KeyQ");
      await page.$eval("#pace", (e) => e.focus());
      await k.up("KeyQ");
      await k.press("KeyZ");
      // Nor on the frame's own buttons, which keep their keys.
      await page.focus("#close");
      await k.press("KeyZ");
      // The frame back, as a click on its caption gives it.
      await page.click("#caption");
      // As other layouts type them (the browser's test keyboard is the US one).
      focus = await page.evaluate(() => {
        const w = document.getElementById("window");
        for (const [key, code] of [["\u20AC", "KeyE"], ["q", "KeyA"], ["End", "Numpad1"]])
          for (const type of ["keydown", "keyup"]) w.dispatchEvent(new KeyboardEvent(type, { key, code, bubbles: true, cancelable: true }));
        return document.activeElement === w ? "" : "the caption's click did not give the frame the focus";
      });
    }, want);
    return focus || why;
  },

  // The other buttons reach the program as natively, alone, with Shift,
  // and pressed while the left one is held.
  async "buttons"(page) {
    const script = ["right-down 120 80", "right-up 120 80", "middle-down 200 150", "middle-up 200 150",
                    "mouse-down 100 100", "right-down 100 100", "right-up 100 100", "mouse-up 100 100",
                    "key-down shift", "right-down 30 40", "right-up 30 40", "key-up shift", "key alt+f4"].join("\n");
    return inputRun(page, "buttons", script, async () => {
      const o = await origin(page);
      const m = page.mouse, at = (x, y) => m.move(o.x + x, o.y + y);
      await at(120, 80); await m.down({ button: "right" }); await m.up({ button: "right" });
      await at(200, 150); await m.down({ button: "middle" }); await m.up({ button: "middle" });
      await at(100, 100); await m.down(); await m.down({ button: "right" }); await m.up({ button: "right" }); await m.up();
      await page.keyboard.down("Shift");
      await at(30, 40); await m.down({ button: "right" }); await m.up({ button: "right" });
      await page.keyboard.up("Shift");
    });
  },

  // --follow-clipboard: the browser tells of no change, and the run says
  // that it goes on without it.
  async "follow-clipboard"(page) {
    await run(page, "tavik", { args: "--follow-clipboard" });
    if (!(await until(page, () => document.getElementById("page").dataset.state === "shown", null, 20))) return "no window";
    await page.click("#close");
    if (!(await until(page, ended, null, 20))) return "the close did not end the program";
    const s = await state(page);
    if (s.exit !== "0") return `exit ${s.exit}: ${s.status}`;
    return /clipboard cannot be followed here.*without --follow-clipboard/.test(s.errors) ? "" : `the page shows: ${s.errors}`;
  },

  // The run's trace page, opened from the page in a new tab, shows the run.
  async "trace-page"(page) {
    await page.$eval("#tracepage", (e) => { e.checked = true; });
    await run(page, "ormend2");
    if (!(await until(page, drawn))) return "no complete drawing";
    await page.click("#close");
    const o = await origin(page);
    await until(page, () => document.getElementById("page").dataset.state !== "shown", null, 5);
    await page.mouse.move(o.x + 50, o.y + 50);
    if (!(await until(page, ended, null, 20))) return "the run did not end";
    if (await page.$eval("#open-trace", (b) => b.hidden)) return "no button for the trace page";
    const opened = page.browser().waitForTarget((t) => t.opener() === page.target(), { timeout: 10000 });
    await page.click("#open-trace");
    const tab = await (await opened).page();
    if (!(await until(tab, () => document.body && document.body.dataset.ready === "1", null, 20)))
      return "the trace page was not built";
    const text = await tab.evaluate(() => document.body.innerText);
    await tab.close();
    return /CreateWindow/.test(text) && /ormend2/.test(text) ? "" : "the trace page does not show the run";
  },

  // During a paced drawing the button opens the trace page of the run so
  // far: its timeline shows the paint still going, and the drawing goes on;
  // a second page has more, and the run ends with 0.
  async "trace-page-so-far"(page) {
    await page.$eval("#tracepage", (e) => { e.checked = true; });
    await run(page, "ormend2", { pace: "20" });
    if (!(await until(page, () => +document.getElementById("page").dataset.frames >= 5))) return "no paced drawing";
    if (await page.$eval("#open-trace", (b) => b.hidden)) return "no button for the trace page during the run";
    const first = await traceTab(page);
    if (typeof first === "string") return first;
    const [paint] = paintsOf(first.data);
    if (first.data.complete !== false || !/run so far/.test(first.facts)) return `not a page of the run so far: ${first.facts}`;
    if (!paint || paint.ended !== "open" || !(paint.units > 0)) return `the first paint is not open: ${JSON.stringify(paint)}`;
    if (!first.paints.length || !/still going/.test(first.paints[0])) return `the timeline shows ${JSON.stringify(first.paints)}`;
    const frames = +(await state(page)).frames;
    if (!(await until(page, (n) => +document.getElementById("page").dataset.frames > n + 5, frames, 20)))
      return "the drawing did not go on after the page was written";
    const second = await traceTab(page);
    if (typeof second === "string") return `the second page: ${second}`;
    const [later] = paintsOf(second.data);
    if (!(second.data.lines > first.data.lines) || !(later.units > paint.units))
      return `the second page has no more: lines ${first.data.lines} then ${second.data.lines}, triangles ${paint.units} then ${later.units}`;
    if (!(await until(page, drawn, null, 60))) return "the drawing did not end";
    // Asked while the program waits in GetMessage: the paint has ended.
    const idle = await traceTab(page);
    if (typeof idle === "string") return `the page while idle: ${idle}`;
    const [done] = paintsOf(idle.data);
    if (done.ended !== "end" || done.units !== 29524) return `the paint while idle: ${JSON.stringify(done)}`;
    await page.click("#close");
    if (!(await until(page, ended, null, 20))) return "the close did not end the run";
    const s = await state(page);
    return s.exit === "0" ? "" : `exit ${s.exit}: ${s.status}`;
  },

  // tavik lists the text that was put on the browser's clipboard, as
  // natively the same text from another Windows program (CR LF).
  async "clipboard-text"(page) {
    const text = "Hello from the browser\nline two";
    const png = native("clipboard", "tavik", `at start: clipboard-text Hello from the browser\\x0D\\nline two\n`);
    await page.browser().defaultBrowserContext().overridePermissions(new URL(page.url()).origin,
      ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    await page.evaluate((t) => navigator.clipboard.writeText(t), text);
    await run(page, "tavik");
    if (!(await until(page, () => +document.getElementById("page").dataset.frames >= 1, null, 20))) return "nothing shown";
    await sleep(500);
    const n = await differing(page, png);
    return n === 0 ? "" : `${n} pixels differ from the native listing`;
  },

  // Refused (no permission): the listing is empty and the page says why.
  async "clipboard-refused"(page) {
    const png = native("empty", "tavik", "# an empty clipboard\n");
    await page.browser().defaultBrowserContext().clearPermissionOverrides();
    await run(page, "tavik");
    if (!(await until(page, () => document.getElementById("clipboard-note").textContent !== "", null, 20)))
      return "the page did not say why";
    await sleep(500);
    const n = await differing(page, png);
    return n === 0 ? "" : `${n} pixels differ from the native empty listing`;
  },

  // tavik-place's items on the browser's clipboard: the text as text, a
  // MIME-named format as that type; a format the browser does not take is named.
  async "clipboard-place"(page) {
    await page.browser().defaultBrowserContext().overridePermissions(new URL(page.url()).origin,
      ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    await run(page, "tavik-place", { args: "-- text:Placed\\x20here name:text/html:<b>Hi</b> name:Private:abc" });
    if (!(await until(page, () => /^Placed on/.test(document.getElementById("clipboard-note").textContent), null, 20)))
      return `not placed: ${(await state(page)).status} ${await page.$eval("#clipboard-note", (e) => e.textContent)}`;
    const note = await page.$eval("#clipboard-note", (e) => e.textContent);
    const got = await page.evaluate(async () => {
      const [item] = await navigator.clipboard.read();
      return { text: await (await item.getType("text/plain")).text(), types: item.types };
    });
    if (got.text !== "Placed here") return `the browser's clipboard holds ${JSON.stringify(got)}`;
    if (!got.types.includes("text/html")) return `no text/html among ${got.types}`;
    return /not placed.*Private/.test(note) ? "" : `the page did not name what it could not place: ${note}`;
  },

  // A script with a mistake: exit code 2, and the page shows why.
  async "bad-script"(page) {
    await run(page, "ormend2", { typed: "at PeekMessag 10: close\n" });
    if (!(await until(page, ended, null, 20))) return "the run did not end";
    const s = await state(page);
    if (s.exit !== "2") return `exit ${s.exit}`;
    return /unknown operation 'PeekMessag'/.test(s.errors) ? "" : `the error is not shown: ${s.errors}`;
  },

  // The docs' demo script plays in the page's window: its trace is the
  // native offscreen one's, the real clock's times and the instance aside.
  async "demo-in-window"(page) {
    const script = path.join(pageDir, "scripts/ormend2-demo.script"), trace = path.resolve(work, "demo-offscreen.trace");
    execFileSync(path.join(nativeBin, "ormend2"), ["--platform=offscreen", `--script=${script}`, `--trace=${trace}`]);
    await run(page, "ormend2", { script: "ormend2-demo.script", args: "--trace=/demo.trace" });
    if (!(await until(page, () => document.getElementById("page").dataset.state === "shown", null, 20)))
      return "the window was not shown";
    if (!(await until(page, ended, null, 60))) return "the run did not end";
    const s = await state(page);
    if (s.exit !== "0") return `exit ${s.exit}: ${s.errors}`;
    const web = await page.evaluate(() => new TextDecoder().decode(run.module.FS.readFile("/demo.trace")));
    const native = fs.readFileSync(trace, "utf8");
    if (!native.includes("# script line 5: at PeekMessage 9500: mouse-move 620 460")) return "the native run did not play the script";
    if (web === native) return "the traces are the same, times and all: the run was not on the page's clock";
    return firstDifference(timesAside(web), timesAside(native));
  },

  // Held by a last line that never comes, the window shows what the native
  // screenshot holds; the page's close ends it with 0 and the line is named.
  async "demo-held-in-window"(page) {
    const demo = fs.readFileSync(path.join(pageDir, "scripts/ormend2-demo.script"), "utf8");
    const png = native("demo-ormend2", "ormend2", demo);
    await run(page, "ormend2", { typed: `${demo}at GetMessage 1000000: close\n` });
    if (!(await until(page, drawn, null, 60))) return `no complete drawing: ${JSON.stringify(await state(page))}`;
    await sleep(300);
    const n = await differing(page, png);
    if (n !== 0) return `${n} pixels differ from the native screenshot`;
    await page.click("#close");
    if (!(await until(page, ended, null, 20))) return "the close did not end the run";
    const s = await state(page);
    if (s.exit !== "0") return `exit ${s.exit}: ${s.status}`;
    return /input\.script:6: warning: never ran/.test(s.errors) ? "" : `the line that never ran is not named: ${s.errors}`;
  },

  // A clipboard line cannot play in the window: the browser's clipboard is
  // not the script's.  One line names it, and the run ends with 2.
  async "clipboard-line-in-window"(page) {
    await run(page, "tavik", { typed: "invalidate\nclipboard-text hi\n" });
    if (await page.$eval("#plays-note", (e) => e.hidden)) return "the page does not say what plays in the window";
    if (!(await until(page, ended, null, 20))) return "the run did not end";
    const s = await state(page);
    if (s.exit !== "2" || !/exit code 2/.test(s.status)) return `exit ${s.exit}: ${s.status}`;
    const want = /^tavik: \/input\.script:2: clipboard-text: the offscreen desktop's alone: on web the clipboard is the browser's/;
    return want.test(s.errors) && s.errors.trim().split("\n").length === 1 ? "" : `the page shows: ${s.errors}`;
  },

  // A docs script runs offscreen in the page: its screenshot is the native one.
  async "docs-script"(page) {
    const png = native("demo", "tavik", fs.readFileSync(path.join(pageDir, "scripts/tavik-demo.script"), "utf8"));
    await run(page, "tavik", { script: "tavik-demo.script" });
    if (!(await until(page, ended, null, 20))) return "the run did not end";
    await sleep(300);
    const s = await state(page);
    if (s.exit !== "0") return `exit ${s.exit}: ${s.errors}`;
    const n = await differing(page, png);
    return n === 0 ? "" : `${n} pixels differ from the native screenshot`;
  },
};

// From a file, the page says in one sentence why it cannot run.
async function fromFile(browser) {
  const page = await browser.newPage();
  await page.goto(`file://${path.resolve(pageDir, "index.html")}`);
  const status = await page.$eval("#status", (e) => e.textContent);
  await page.close();
  return /cannot run from a file/.test(status) ? "" : `the page said: ${status}`;
}

const server = await serve();
const url = `http://127.0.0.1:${server.address().port}/`;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "web-page-profile-"));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  userDataDir: profile,
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking",
         ...(process.getuid() === 0 ? ["--no-sandbox"] : [])],
});
let failed = 0;
const report = (name, why) => {
  if (why) failed++;
  console.log(why ? `FAIL ${name}: ${why}` : `ok   ${name}`);
};
for (const [name, test] of Object.entries({ ...cases, "from-file": null })) {
  if (only.length && !only.includes(name)) continue;
  if (!test) {
    report(name, await fromFile(browser));
    continue;
  }
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 900 });
  if (process.env.WEB_TEST_CONSOLE) page.on("console", (m) => console.log(`  console: ${m.text()}`));
  // The first load installs the service worker, which loads the page again isolated.
  await page.goto(url);
  const ready = await until(page, () => self.crossOriginIsolated && document.body.dataset.ready === "1", null, 60);
  let why = ready ? "" : "the page was not isolated";
  try {
    if (!why) why = await test(page);
  } catch (e) {
    why = String(e && e.stack || e);
  }
  report(name, why);
  await page.close();
}
await browser.close();
server.close();
fs.rmSync(profile, { recursive: true, force: true });
process.exit(failed);
