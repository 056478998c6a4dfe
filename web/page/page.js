// page.js: the page's desktop: the frame around the program's canvas, the
// choice of program and options, and the run's end.
//
// The program runs in a worker of its own (its main thread is proxied
// there) and shares a block of its memory with this page (shared.h of the
// web driver, the same indices below): the page writes events into its
// ring and wakes it, and each animation frame it counts a tick, raises the
// core's poll flag and copies the picture when it changed.  The trace
// page of the run so far is asked for the same way: the program writes it
// at its next poll or wait, and the page opens it in a tab of its own.
"use strict";

// The words of the shared block (platform/drivers/web/shared.h).
const W = {
  wake: 0, head: 1, tail: 2, tick: 3, frame: 4, width: 5, height: 6, pixels: 7,
  state: 8, captionSeq: 9, captionLen: 10, caption: 11, pollFlag: 12,
  clipAsk: 13, clipSeq: 14, clipData: 15, clipLen: 16, clipStatus: 17,
  traceAsk: 18, traceSeq: 19, traceData: 20, traceLen: 21, traceStatus: 22, words: 23,
};
const TRACE = { page: 0, failed: 1 };
const RING = 256;
const STATE = { none: 0, shown: 1, minimised: 2, hidden: 3, gone: 4 };
const EVENT = { mouse: 1, resize: 2, minimise: 3, restore: 4, close: 5, key: 6 };
const WM_MOUSEMOVE = 0x0200;
const MK = { lbutton: 0x0001, rbutton: 0x0002, shift: 0x0004, control: 0x0008, mbutton: 0x0010 };
// The frame's metrics around the client area, as the programs know them.
const FRAME = { side: 4, top: 23 };

const $ = (id) => document.getElementById(id);
const canvas = $("client");
const context = canvas.getContext("2d");

// One run: the program's module and the page's view of its memory.
let run = null;

function say(text) { $("status").textContent = text; }

// Why this browser cannot run the programs, or "".
function unsupported() {
  if (location.protocol === "file:")
    return "This page cannot run from a file: serve it (scripts/serve-web.sh) and open it at its http address.";
  if (typeof WebAssembly !== "object")
    return "This browser has no WebAssembly, which the programs are compiled to.";
  if (typeof SharedArrayBuffer !== "function" || !self.crossOriginIsolated)
    return "This browser gives the page no shared memory (WebAssembly threads need a cross-origin isolated page, which the service worker sets up; a private window may refuse it).";
  return "";
}

function words() { return new Int32Array(run.module.memoryBuffer(), run.base, W.words); }
function bytes() { return new Uint8Array(run.module.memoryBuffer()); }

// Writes an event into the ring, or keeps it until the program takes some.
function send(type, a = 0, b = 0, c = 0) {
  if (!run || run.ended) return;
  run.pending.push([type, a, b, c]);
  flush();
}

function flush() {
  if (!run || !run.base) return;
  const w = words();
  const ring = new Int32Array(run.module.memoryBuffer(), run.base + W.words * 4, RING * 4);
  let head = Atomics.load(w, W.head);
  while (run.pending.length && head - Atomics.load(w, W.tail) < RING) {
    ring.set(run.pending.shift(), (head & (RING - 1)) * 4);
    head++;
    Atomics.store(w, W.head, head);
  }
  wake(w);
}

// The poll flag for a drawing program, the wake for a waiting one.
function wake(w) {
  raise(w);
  Atomics.add(w, W.wake, 1);
  Atomics.notify(w, W.wake);
}

function raise(w) {
  const flag = Atomics.load(w, W.pollFlag);
  if (flag) Atomics.store(new Int8Array(run.module.memoryBuffer()), flag, 1);
}

// Each animation frame: the caption and the picture, then a tick and the poll flag.
function frame() {
  if (!run || run.ended) return;
  requestAnimationFrame(frame);
  if (!run.base) return;
  const w = words();
  // What the program presented since the last frame is copied first: the
  // raise that follows sets it writing the next picture.
  show(w);
  present(w);
  Atomics.add(w, W.tick, 1);
  $("page").dataset.ticks = String(++run.ticks);
  raise(w);
  if (run.pending.length) flush();
}

function present(w) {
  const seq = Atomics.load(w, W.frame);
  if (seq & 1 || seq === run.shownFrame) return;
  const width = Atomics.load(w, W.width), height = Atomics.load(w, W.height);
  const at = Atomics.load(w, W.pixels);
  if (!width || !height || !at) return;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    fitFrame(width, height);
  }
  const t0 = performance.now();
  const image = new ImageData(width, height);
  image.data.set(bytes().subarray(at, at + width * height * 4));
  // Written meanwhile: the next frame copies it again.
  if (Atomics.load(w, W.frame) !== seq) return;
  context.putImageData(image, 0, 0);
  run.shownFrame = seq;
  run.frames++;
  run.presentMs += performance.now() - t0;
  const d = $("page").dataset;
  d.frames = String(run.frames);
  d.presentMs = (run.presentMs / run.frames).toFixed(3);
}

const cp1252 = new TextDecoder("windows-1252");

function show(w) {
  const seq = Atomics.load(w, W.captionSeq);
  if (seq !== run.captionSeq) {
    run.captionSeq = seq;
    const at = Atomics.load(w, W.caption), n = Atomics.load(w, W.captionLen);
    const text = cp1252.decode(bytes().slice(at, at + n));
    $("caption").textContent = text;
    // When each caption came, for the benchmarks: since the run started,
    // and since the page's load.
    const now = performance.now();
    run.captions.push([+(now - run.started).toFixed(1), +now.toFixed(1), text]);
    $("page").dataset.captions = JSON.stringify(run.captions);
    $("icon-caption").textContent = text;
  }
  const state = Atomics.load(w, W.state);
  if (state !== run.state) {
    run.state = state;
    $("window").hidden = state !== STATE.shown;
    if (state === STATE.shown) activate();
    $("icon").hidden = state !== STATE.minimised;
    $("page").dataset.state = Object.keys(STATE).find((k) => STATE[k] === state);
  }
}

// The frame takes the focus, and with it the keys: when it is shown or
// restored, and when a button goes down on the canvas.
function activate() { $("window").focus({ preventScroll: true }); }

function fitFrame(width, height) {
  $("window").style.width = `${width + 2 * FRAME.side}px`;
  $("window").style.height = `${height + FRAME.top + FRAME.side}px`;
}

// The pointer's buttons by PointerEvent.button (left, middle, right): their
// bit in PointerEvent.buttons and in MK_*, and their messages.
const BUTTONS = [
  { bit: 1, mk: MK.lbutton, down: 0x0201, up: 0x0202 },
  { bit: 4, mk: MK.mbutton, down: 0x0207, up: 0x0208 },
  { bit: 2, mk: MK.rbutton, down: 0x0204, up: 0x0205 },
];

// The buttons held after the event and the Shift and Control keys, as MK_*.
function mkOf(e) {
  let keys = (e.shiftKey ? MK.shift : 0) | (e.ctrlKey ? MK.control : 0);
  for (const b of BUTTONS) if (e.buttons & b.bit) keys |= b.mk;
  return keys;
}

// The pointer over the canvas: not captured, as natively, so a release
// outside never reaches the program.  A button pressed or let go while
// another is held comes as a move with its button set.
function pointer(e) {
  if (e.button > 2) return;  // back and forward: the original's mouse had three buttons
  const b = BUTTONS[e.button];
  const msg = !b ? WM_MOUSEMOVE : e.buttons & b.bit ? b.down : b.up;
  if (b && msg === b.down) activate();
  const r = canvas.getBoundingClientRect();
  send(EVENT.mouse, Math.floor(e.clientX - r.left), Math.floor(e.clientY - r.top), msg | (mkOf(e) << 16));
  e.preventDefault();
}
canvas.addEventListener("pointerdown", pointer);
canvas.addEventListener("pointermove", pointer);
canvas.addEventListener("pointerup", pointer);
canvas.addEventListener("contextmenu", (e) => e.preventDefault());

// KeyboardEvent.code as the virtual-key code of the US layout's key there.
const VK = {
  Backspace: 0x08, Tab: 0x09, Enter: 0x0D, NumpadEnter: 0x0D, ShiftLeft: 0x10, ShiftRight: 0x10,
  ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12, CapsLock: 0x14, Escape: 0x1B,
  Space: 0x20, PageUp: 0x21, PageDown: 0x22, End: 0x23, Home: 0x24, ArrowLeft: 0x25, ArrowUp: 0x26,
  ArrowRight: 0x27, ArrowDown: 0x28, Insert: 0x2D, Delete: 0x2E, NumpadMultiply: 0x6A, NumpadAdd: 0x6B,
  NumpadSubtract: 0x6D, NumpadDecimal: 0x6E, NumpadDivide: 0x6F, NumLock: 0x90, ScrollLock: 0x91,
  Semicolon: 0xBA, Equal: 0xBB, Comma: 0xBC, Minus: 0xBD, Period: 0xBE, Slash: 0xBF, Backquote: 0xC0,
  BracketLeft: 0xDB, Backslash: 0xDC, BracketRight: 0xDD, Quote: 0xDE,
};
for (let i = 0; i < 26; i++) VK[`Key${String.fromCharCode(65 + i)}`] = 65 + i;
for (let i = 0; i < 10; i++) Object.assign(VK, { [`Digit${i}`]: 48 + i, [`Numpad${i}`]: 0x60 + i });
for (let i = 1; i <= 12; i++) VK[`F${i}`] = 0x6F + i;

// A key's virtual-key code: a letter by the layout's letter (as X11's
// unshifted keysym gives it), a keypad key without Num Lock by the key it
// is then (End, ...), any other by its place.
function vkOf(e) {
  if (/^[a-z]$/i.test(e.key)) return e.key.toUpperCase().charCodeAt(0);
  return (e.code.startsWith("Numpad") && VK[e.key]) || VK[e.code] || 0;
}

// The Windows-1252 byte of each character that has one, by the browser's own table.
const CP1252 = new Map([...new TextDecoder("windows-1252").decode(Uint8Array.from({ length: 256 }, (_, i) => i))]
  .map((c, i) => [c, i]));
const TYPED = { Enter: 0x0D, Tab: 0x09, Backspace: 0x08, Escape: 0x1B };

// What the key types: its character, Control making a letter its control code.
function charOf(e, vk) {
  if (e.ctrlKey && !e.getModifierState("AltGraph")) return vk >= 65 && vk <= 90 ? vk - 64 : 0;
  if (Object.hasOwn(TYPED, e.key)) return TYPED[e.key];
  return CP1252.get(e.key) || 0;
}

// The keys on the frame while it has the focus: each press (and repeat)
// and release goes to the program, and none to the browser where it lets
// the page keep it.  Those still down when the focus goes are let go.
const held = new Map();  // KeyboardEvent.code: the virtual-key code it went down as
function key(down) {
  return (e) => {
    const vk = (!down && held.get(e.code)) || vkOf(e);
    if (e.target !== $("window") || !vk || !run || run.ended) return;
    e.preventDefault();
    if (down) held.set(e.code, vk);
    else held.delete(e.code);
    send(EVENT.key, vk, down ? 1 : 0, down ? charOf(e, vk) : 0);
  };
}
$("window").addEventListener("keydown", key(true));
$("window").addEventListener("keyup", key(false));
$("window").addEventListener("blur", () => {
  for (const vk of new Set(held.values())) send(EVENT.key, vk, 0, 0);
  held.clear();
});

// A click on the caption gives the frame the focus, and on its buttons
// leaves it there.
$("titlebar").addEventListener("mousedown", (e) => { e.preventDefault(); activate(); });
$("minimise").addEventListener("click", () => send(EVENT.minimise));
$("close").addEventListener("click", () => send(EVENT.close));
$("icon").addEventListener("click", () => send(EVENT.restore));

// The frame's right and bottom edges and its corner: a sizing drag, told
// to the program when it ends, as the end of the original's drag was.
function sizer(id, dx, dy) {
  $(id).addEventListener("pointerdown", (e) => {
    e.preventDefault();
    const win = $("window");
    const start = { x: e.clientX, y: e.clientY, w: win.offsetWidth, h: win.offsetHeight };
    const move = (m) => {
      if (dx) win.style.width = `${Math.max(120, start.w + m.clientX - start.x)}px`;
      if (dy) win.style.height = `${Math.max(60, start.h + m.clientY - start.y)}px`;
    };
    const up = () => {
      removeEventListener("pointermove", move);
      removeEventListener("pointerup", up);
      send(EVENT.resize, win.offsetWidth - 2 * FRAME.side, win.offsetHeight - FRAME.top - FRAME.side);
    };
    addEventListener("pointermove", move);
    addEventListener("pointerup", up);
  });
}
sizer("grip", true, true);
sizer("edge-right", true, false);
sizer("edge-bottom", false, true);

// The program looks at the clipboard: the browser's is read and handed
// over as its types and their bytes (shared.h); a refusal is said in words.
async function readClipboard(r) {
  // The program may ask before its module's promise has given this page the block.
  while (!r.base && !r.ended) await new Promise((resolve) => setTimeout(resolve, 5));
  if (r !== run || r.ended) return;
  const ask = Atomics.load(words(), W.clipAsk);
  const entries = [];
  let why = "";
  try {
    for (const item of await navigator.clipboard.read())
      for (const type of item.types)
        entries.push([type, new Uint8Array(await (await item.getType(type)).arrayBuffer())]);
  } catch (e) {
    why = `${e.name}: ${e.message}`;
  }
  if (r !== run || r.ended) return;
  $("clipboard-note").textContent = why ? `The browser did not let the page read its clipboard (${why}); ` +
    "the program sees an empty clipboard. Allow the page to read the clipboard, and keep it in front." : "";
  const enc = new TextEncoder();
  const parts = [];
  for (const [type, data] of entries) parts.push(enc.encode(type), data);
  const size = 4 + parts.reduce((n, p) => n + 4 + p.length, 0);
  const at = r.module._malloc(size);
  const view = new DataView(r.module.memoryBuffer(), at, size);
  const b = bytes();
  view.setUint32(0, entries.length, true);
  let o = 4;
  for (const p of parts) {
    view.setUint32(o, p.length, true);
    b.set(p, at + o + 4);
    o += 4 + p.length;
  }
  const w = words();
  Atomics.store(w, W.clipData, at);
  Atomics.store(w, W.clipLen, size);
  Atomics.store(w, W.clipStatus, why ? 1 : 0);
  Atomics.store(w, W.clipSeq, ask);
  Atomics.add(w, W.wake, 1);
  Atomics.notify(w, W.wake);
}

// The program placed its formats: those the browser takes go on its
// clipboard (text as text; a format named by a MIME type as that type where
// the browser knows it, else as its custom "web " format), and the page
// says which it could not place.
function placeClipboard(r, at, size) {
  const view = new DataView(r.module.memoryBuffer(), at, size);
  const b = bytes().slice(at, at + size);
  const dec = new TextDecoder();
  const entries = [];
  let o = 4;
  for (let i = view.getUint32(0, true); i > 0; i--) {
    const tn = view.getUint32(o, true);
    const type = dec.decode(b.subarray(o + 4, o + 4 + tn));
    o += 4 + tn;
    const dn = view.getUint32(o, true);
    entries.push([type, b.slice(o + 4, o + 4 + dn)]);
    o += 4 + dn;
  }
  const mime = /^[a-z]+\/[a-z0-9.+-]+$/i;
  const item = {}, placed = [], refused = [];
  for (const [type, data] of entries) {
    if (type === "text/plain" || type === "text/html" || type === "image/png") item[type] = new Blob([data], { type });
    else if (mime.test(type)) item[`web ${type}`] = new Blob([data], { type });
    else { refused.push(type); continue; }
    placed.push(type);
  }
  const say = (text) => { $("clipboard-note").textContent = text; };
  const refusedText = refused.length ? `; not placed (the browser takes only text and formats named by MIME types): ${refused.join(", ")}` : "";
  if (!placed.length) return say(`Nothing placed on the browser's clipboard${refusedText}.`);
  navigator.clipboard.write([new ClipboardItem(item)]).then(
    () => say(`Placed on the browser's clipboard: ${placed.join(", ")}${refusedText}.`),
    (e) => say(`The browser did not let the page write its clipboard (${e.name}: ${e.message}).`));
}

// The trace page of the run so far: a tab opened at the click (a browser
// opens tabs only then), the ask raised, and the answer taken by a timer,
// which runs on while that tab is in front and this one's frames stop.
function askTrace() {
  const r = run;
  if (!r || r.ended || !r.base || r.traceTab) return;
  const tab = window.open("", "_blank");
  if (!tab) return say("The browser did not let the page open a tab for the trace page.");
  tab.document.title = "The trace page so far";
  tab.document.body.textContent = "Writing the trace page of the run so far\u2026";
  r.traceTab = tab;
  $("open-trace").disabled = true;
  const w = words();
  r.traceAsk = Atomics.add(w, W.traceAsk, 1) + 1;
  wake(w);
  const look = () => { if (r.traceTab && !r.ended && !takeTrace(r)) setTimeout(look, 20); };
  look();
}

// The program's answer, when it is there: the page opened in the tab, or
// why not said; false while it is not there yet.
function takeTrace(r) {
  const w = words();
  if (Atomics.load(w, W.traceSeq) !== r.traceAsk) return false;
  const at = Atomics.load(w, W.traceData), n = Atomics.load(w, W.traceLen);
  const data = bytes().slice(at, at + n);
  const tab = r.traceTab;
  r.traceTab = null;
  $("open-trace").disabled = false;
  if (Atomics.load(w, W.traceStatus) !== TRACE.page) {
    tab.close();
    say(`The trace page of the run so far could not be written: ${new TextDecoder().decode(data)}.`);
    return true;
  }
  openTrace(tab, data);
  return true;
}

// A page in the tab, from this tab's memory: nothing is sent anywhere.
function openTrace(tab, html) {
  const url = URL.createObjectURL(new Blob([html], { type: "text/html" }));
  traceUrls.push(url);
  tab.location.replace(url);
}

// The program's module factory, from its script (loaded once).
const factories = {};
function factory(program) {
  if (factories[program]) return factories[program];
  factories[program] = new Promise((resolve, reject) => {
    const s = document.createElement("script");
    s.src = `${program}.js`;
    s.onload = () => resolve(self[`create_${program.replace(/-/g, "_")}`]);
    s.onerror = () => reject(new Error(`${program}.js did not load`));
    document.head.appendChild(s);
  });
  return factories[program];
}

// The options chosen: the pace, and a script (from docs/, or typed in).
async function options() {
  const args = [];
  const pace = $("pace").value.trim();
  if (pace) args.push(`--pace=${pace}`);
  // The program's own arguments, after the platform's options.
  const own = $("args").value.trim();
  const choice = $("script").value;
  let script = "";
  if (choice === "typed") script = $("typed").value;
  else if (choice) script = await (await fetch(`scripts/${choice}`)).text();
  // A script plays in the window (the web driver's row) unless asked offscreen.
  if (script) args.push(`--platform=${$("plays").value === "offscreen" ? "offscreen" : "web"}`);
  return { args, script, own: own ? own.split(/\s+/) : [] };
}

async function start() {
  const why = unsupported();
  if (why) return say(why);
  if (run && !run.ended) return;
  const program = $("program").value;
  const { args, script, own } = await options();
  if (script) args.push("--script=/input.script", "--screenshot=/end.png");
  if ($("tracepage").checked) args.push("--trace-page=/trace.html");
  args.push(...own);
  for (const url of traceUrls.splice(0)) URL.revokeObjectURL(url);
  traceUrl = "";
  // Offscreen the program never polls the page: its trace page comes at the end.
  const offscreen = script && $("plays").value === "offscreen";
  $("open-trace").hidden = !$("tracepage").checked || offscreen;
  $("open-trace").disabled = false;
  $("open-trace").textContent = "Open the trace page so far";
  const r = { program, module: null, base: 0, pending: [], ended: false, state: -1, captionSeq: -1, traceTab: null, traceAsk: 0,
              shownFrame: -1, frames: 0, ticks: 0, presentMs: 0, captions: [], errors: [], started: performance.now() };
  run = r;
  $("errors").textContent = "";
  $("clipboard-note").textContent = "";
  $("caption").textContent = "";
  $("icon-caption").textContent = "";
  $("page").dataset.exit = "";
  $("page").dataset.frames = "0";
  $("page").dataset.captions = "[]";
  $("run").disabled = true;
  say(`${program} is running`);
  try {
    const create = await factory(program);
    r.module = await create({
      arguments: args,
      thisProgram: program,
      webPage: true,
      webClipboardAsked: () => readClipboard(r),
      webClipboardPlace: (at, size) => placeClipboard(r, at, size),
      print: (line) => console.log(line),
      printErr: (line) => { r.errors.push(line); console.log(line); },
      preRun: [(m) => { if (script) m.FS.writeFile("/input.script", script); }],
      onExit: (code) => end(r, code, ""),
      onAbort: (what) => end(r, null, String(what)),
    });
    r.base = r.module._web_shared();
    if (!r.ended) requestAnimationFrame(frame);
  } catch (e) {
    if (e && e.name === "ExitStatus") return end(r, e.status, "");
    end(r, null, String(e && e.message || e));
  }
}

function end(r, code, abort) {
  if (r.ended) return;
  r.ended = true;
  $("run").disabled = false;
  $("window").hidden = true;
  $("icon").hidden = true;
  const tail = r.errors.slice(-8).join("\n");
  $("errors").textContent = tail;
  if (code === null) {
    $("page").dataset.exit = "abort";
    say(`${r.program} crashed (${abort}); the last lines it wrote are below.`);
    return;
  }
  $("page").dataset.exit = String(code);
  const ms = Math.round(performance.now() - r.started);
  say(`${r.program} ended with exit code ${code} after ${ms} ms.` + (code !== 0 && tail ? " What it said is below." : ""));
  // The trace page, written by the run's own writer, stays in this tab
  // until it is opened: nothing is sent anywhere.
  let html = null;
  try {
    html = r.module && r.module.FS.readFile("/trace.html");
  } catch (e) { /* no trace page asked for, or it could not be written (said on standard error) */ }
  if (html) {
    traceUrl = URL.createObjectURL(new Blob([html], { type: "text/html" }));
    traceUrls.push(traceUrl);
    $("open-trace").textContent = "Open the trace page";
  }
  $("open-trace").hidden = !html;
  $("open-trace").disabled = false;
  // A page of the run so far asked for as it ended: the whole run's instead.
  if (r.traceTab) {
    if (traceUrl) r.traceTab.location.replace(traceUrl);
    else r.traceTab.close();
    r.traceTab = null;
  }
  // A scripted run's picture when its script was done is its screenshot.
  try {
    const png = r.module && r.module.FS.readFile("/end.png");
    if (png) showScreenshot(png);
  } catch (e) { /* no screenshot */ }
}

function showScreenshot(png) {
  const img = new Image();
  img.onload = () => {
    canvas.width = img.width;
    canvas.height = img.height;
    context.drawImage(img, 0, 0);
    $("window").hidden = false;
    URL.revokeObjectURL(img.src);
  };
  img.src = URL.createObjectURL(new Blob([png], { type: "image/png" }));
}

// An error that nothing caught while a program runs is its crash (its
// worker's exception comes here).
addEventListener("error", (e) => { if (run && !run.ended) end(run, null, e.message || "an uncaught error"); });
$("run").addEventListener("click", start);
let traceUrl = "";  // the whole run's trace page, once it ended
const traceUrls = [];  // every page opened from this run, let go at the next
$("open-trace").addEventListener("click", () => (traceUrl ? window.open(traceUrl, "_blank") : askTrace()));
// ?program=NAME chooses the program, and with &run starts it at once.
const asked = new URLSearchParams(location.search);
if (asked.has("program")) $("program").value = asked.get("program");
// A docs script that fills the clipboard plays offscreen; any other in the window.
function scriptChosen() {
  const option = $("script").selectedOptions[0];
  $("typed").hidden = $("script").value !== "typed";
  $("plays").value = option.dataset.plays || "window";
  playsChosen();
}
function playsChosen() { $("plays-note").hidden = !$("script").value || $("plays").value !== "window"; }
$("script").addEventListener("change", scriptChosen);
$("plays").addEventListener("change", playsChosen);
const problem = unsupported();
say(problem || "Choose a program and press Run.");
$("run").disabled = !!problem;
document.body.dataset.ready = "1";
if (asked.has("run") && !problem) start();
