'use strict';
// The trace page's view: it reads the run's data from the #run-data element
// once and builds the timeline, the summary, the call tree and the pictures
// from it. Every text from the run goes in through textContent or
// createTextNode; images only as PNG data. Start reading at main() at the end.
(function () {

// Words that depend on the program: what one unit of a paint is. = {
// POLL: a program that polls its queue once before each unit of a drawing
// (its paints have a progress, counted in polls); DREW: what a paint of a
// program that does not poll did.
const WORDING = {
  ormend2: { unit: 'triangle', units: 'triangles', poll: 'PeekMessage', drew: '' },
  tavik:   { unit: 'format',   units: 'formats',   poll: null,          drew: 'drew the listing' },
};
const PLAIN_WORDING = { unit: 'unit', units: 'units', poll: null, drew: 'ran' };

const ROW_H = 18;              // px per tree row, fixed so the tree can be virtual
const MAX_SCROLL_H = 8000000;  // browsers cap element heights; beyond this the scroll is scaled
const SHOWN_HITS = 500;        // search results listed (all are counted)
const MAX_LEVELS = 4;          // rows of marks a timeline lane stacks at most
const SHOWN_FORMATS = 12;      // formats a repaint's sentence names
const THUMB_W = 56;            // px of a frame's thumbnail on the timeline
const PNG_PREFIX = 'data:image/png;base64,';
const HWND_FIRST = new Set(['BeginPaint', 'EndPaint', 'GetDC', 'ReleaseDC', 'SetWindowText',
  'GetWindowText', 'ShowWindow', 'UpdateWindow', 'DestroyWindow', 'MoveWindow', 'InvalidateRect',
  'ValidateRect', 'GetClientRect', 'DefWindowProc', 'OpenClipboard', 'PostMessage', 'SendMessage',
  'SetClipboardViewer', 'ChangeClipboardChain', 'CloseWindow', 'IsIconic']);

let run, words, tree, timeline;

// ---- small helpers ---------------------------------------------------------

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = String(text);
  return e;
}
function fmt(n) { return Number(n).toLocaleString('en-US'); }
function str(v) { return typeof v === 'string' ? v : (v === undefined || v === null ? '' : String(v)); }
function num(v) { return typeof v === 'number' && isFinite(v) ? v : 0; }
// A mark's kind as a class name: only the contract's plain words.
function kindClass(k) { return 'kind-' + (/^[a-z]{1,16}$/.test(str(k)) ? k : 'other'); }

// An image source from run data, or null when it is not a PNG data URL.
function safePng(src) {
  if (typeof src !== 'string' || !src.startsWith(PNG_PREFIX)) return null;
  return /^[A-Za-z0-9+/=]*$/.test(src.slice(PNG_PREFIX.length)) ? src : null;
}

// The operation or message name a trace line starts with, or ''.
function nameOf(text) {
  const m = /^(?:> )?([A-Za-z_][A-Za-z0-9_]*|0x[0-9A-Fa-f]+)\(/.exec(text);
  return m ? m[1] : '';
}

// The window a trace line is about, or null: a message's hwnd, a message
// record's, or the first argument of an operation that takes a window first.
function hwndOf(text) {
  let m = /^> [A-Za-z0-9_]+\((\d+),/.exec(text);
  if (m) return +m[1];
  m = /^(?:TranslateMessage|DispatchMessage)\(\{(\d+),/.exec(text);
  if (m) return +m[1];
  m = /^([A-Za-z]+)\((\d+)[,)]/.exec(text);
  if (m && HWND_FIRST.has(m[1])) return +m[2];
  return null;
}

// ---- the rows: plain rows and folded runs ----------------------------------

// A folded run's templates, parsed once when first needed.
function foldShape(f) {
  if (f._shape) return f._shape;
  const lines = (Array.isArray(f.unit) ? f.unit : []).map(function (t) {
    t = str(t);
    const lead = /^ */.exec(t)[0].length;
    const parts = [];
    let lit = '';
    for (let i = lead; i < t.length; i++) {
      const c = t[i];
      if ((c === '{' || c === '}') && t[i + 1] === c) { lit += c; i++; continue; }
      if (c === '{') {
        const close = t.indexOf('}', i);
        if (close > i) { parts.push(lit); lit = ''; parts.push(+t.slice(i + 1, close)); i = close; continue; }
      }
      lit += c;
    }
    parts.push(lit);
    const literal = parts.filter(function (p) { return typeof p === 'string'; }).join('');
    return { rel: lead >> 1, parts: parts, literal: literal, name: nameOf(literal) };
  });
  f._shape = { lines: lines, per: Math.max(lines.length, 1), w: num(f.w) };
  return f._shape;
}

// The text of line j (0-based over the whole run) of a folded run.
function foldText(f, j) {
  const s = foldShape(f);
  const rep = Math.floor(j / s.per), line = s.lines[j % s.per];
  const vals = f.vals || [];
  let out = '';
  for (const p of line.parts) out += typeof p === 'string' ? p : str(vals[rep * s.w + p]);
  return out;
}

function foldLines(f) { return num(f.n) * foldShape(f).per; }

// "29,524 × MoveTo, LineTo ×3, PeekMessage"
function foldTitle(f) {
  const names = [];
  for (const l of foldShape(f).lines) {
    const n = l.name || l.literal.slice(0, 20);
    const last = names[names.length - 1];
    if (last && last.name === n) last.k++; else names.push({ name: n, k: 1 });
  }
  return fmt(num(f.n)) + ' \u00d7 ' + names.map(function (x) {
    return x.k > 1 ? x.name + ' \u00d7' + x.k : x.name;
  }).join(', ');
}

function Rows(rows) {
  this.rows = rows;
  const n = rows.length;
  this.first = new Float64Array(n);
  this.last = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const r = rows[i];
    if (Array.isArray(r)) { this.first[i] = this.last[i] = num(r[0]); }
    else { this.first[i] = num(r.seq); this.last[i] = num(r.last); }
  }
}
Rows.prototype.isFold = function (e) { return !Array.isArray(this.rows[e]); };
Rows.prototype.depth = function (e, sub) {
  const r = this.rows[e];
  if (Array.isArray(r)) return num(r[1]);
  if (sub < 0) return num(r.d);
  const s = foldShape(r);
  return num(r.d) + s.lines[sub % s.per].rel;
};
Rows.prototype.seq = function (e, sub) {
  return sub < 0 ? this.first[e] : this.first[e] + sub;
};
Rows.prototype.text = function (e, sub) {
  const r = this.rows[e];
  if (Array.isArray(r)) return str(r[2]);
  return sub < 0 ? foldTitle(r) : foldText(r, sub);
};
Rows.prototype.time = function (e, sub) {
  const r = this.rows[e];
  if (Array.isArray(r)) return num(r[3]);
  const t = Array.isArray(r.t) ? r.t : [0, 0];
  const n = num(r.n);
  if (sub < 0 || n < 2) return num(t[0]);
  const rep = Math.floor(sub / foldShape(r).per);
  return num(t[0]) + (num(t[1]) - num(t[0])) * rep / (n - 1);
};
// The entry holding line SEQ: the last entry whose first line is at or before it.
Rows.prototype.find = function (seq) {
  let lo = 0, hi = this.rows.length - 1, at = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (this.first[mid] <= seq) { at = mid; lo = mid + 1; } else hi = mid - 1;
  }
  return at;
};
// Lines of operation NAME from SEQ FROM up to TO (exclusive): the progress of
// a paint at a given moment.
Rows.prototype.countCalls = function (name, from, to) {
  let count = 0;
  for (let e = Math.max(this.find(from), 0); e < this.rows.length && this.first[e] < to; e++) {
    const r = this.rows[e];
    if (Array.isArray(r)) { if (this.first[e] >= from && nameOf(str(r[2])) === name) count++; continue; }
    const s = foldShape(r), base = this.first[e];
    const lo = Math.max(from - base, 0), hi = Math.min(to - base, foldLines(r));
    s.lines.forEach(function (l, k) {
      // repetitions whose line k lies in [lo, hi)
      if (l.name === name && hi > k) count += Math.max(Math.ceil((hi - k) / s.per) - Math.ceil(Math.max(lo - k, 0) / s.per), 0);
    });
  }
  return count;
};

// ---- the call tree, virtual: only the rows in view exist -------------------

function Tree(rows, box) {
  this.rows = rows;
  this.box = box;                 // the scrolling element
  this.spacer = el('div', 'spacer');
  this.layer = el('div', 'layer');
  box.appendChild(this.spacer);
  box.appendChild(this.layer);
  this.closed = new Set();        // SEQs of plain rows whose children are hidden
  this.open = new Set();          // entries of folded runs that are opened
  this.filter = null;             // function (text) -> bool, or null
  this.filterNeedsValues = false; // the filter reads numbers: folded runs are tested line by line
  this.selected = -1;             // SEQ of the selected row
  this.onSelect = function () {};
  this.pending = false;
  const self = this;
  box.addEventListener('scroll', function () { self.schedule(); });
  window.addEventListener('resize', function () { self.schedule(); });
  box.addEventListener('click', function (ev) { self.click(ev); });
  box.setAttribute('tabindex', '0');
  box.addEventListener('keydown', function (ev) { self.key(ev); });
  this.rebuild();
}

// The list of visible rows: entry and line within a folded run (-1: the entry).
Tree.prototype.rebuild = function () {
  const rows = this.rows, n = rows.rows.length;
  let size = n;
  for (const e of this.open) size += foldLines(rows.rows[e]);
  const ent = new Int32Array(size), sub = new Int32Array(size), seq = new Float64Array(size);
  let k = 0, hideBelow = -1;
  const filter = this.filter;
  for (let e = 0; e < n; e++) {
    const d = rows.depth(e, -1);
    if (!filter) {
      if (hideBelow >= 0 && d > hideBelow) continue;
      hideBelow = -1;
    }
    const fold = rows.isFold(e);
    if (filter && !(fold ? this.foldMatches(e) : filter(rows.text(e, -1)))) continue;
    ent[k] = e; sub[k] = -1; seq[k] = rows.first[e]; k++;
    if (!fold) { if (!filter && this.closed.has(rows.first[e])) hideBelow = d; continue; }
    if (!this.open.has(e)) continue;
    const lines = foldLines(rows.rows[e]);
    for (let j = 0; j < lines; j++) {
      if (filter && !filter(rows.text(e, j))) continue;
      ent[k] = e; sub[k] = j; seq[k] = rows.first[e] + j; k++;
    }
  }
  this.ent = ent; this.sub = sub; this.seqs = seq; this.count = k;
  this.spacer.style.height = Math.min(k * ROW_H, MAX_SCROLL_H) + 'px';
  this.render();
};

// A folded run shows under a filter when one of its lines matches. Names are
// never holes, so a filter by name reads the first repetition only.
Tree.prototype.foldMatches = function (e) {
  const f = this.rows.rows[e], lines = foldLines(f), per = foldShape(f).per;
  for (let j = 0; j < lines; j++) {
    if (this.filter(this.rows.text(e, j))) return true;
    if (j === per - 1 && !this.filterNeedsValues) return false;
  }
  return false;
};

// Index of the first row in view, honouring the scaled scroll of long lists.
Tree.prototype.firstInView = function () {
  const view = this.box.clientHeight, total = this.count * ROW_H;
  if (total <= MAX_SCROLL_H) return { first: Math.floor(this.box.scrollTop / ROW_H), shift: this.box.scrollTop % ROW_H };
  const room = Math.max(MAX_SCROLL_H - view, 1), rows = Math.max(this.count - Math.floor(view / ROW_H), 0);
  return { first: Math.round(this.box.scrollTop / room * rows), shift: 0 };
};

Tree.prototype.scrollToIndex = function (i) {
  const view = this.box.clientHeight, total = this.count * ROW_H;
  const want = Math.max(i - Math.floor(view / ROW_H / 3), 0);
  if (total <= MAX_SCROLL_H) this.box.scrollTop = want * ROW_H;
  else {
    const rows = Math.max(this.count - Math.floor(view / ROW_H), 1);
    this.box.scrollTop = want / rows * (MAX_SCROLL_H - view);
  }
  this.render();
};

Tree.prototype.schedule = function () {
  if (this.pending) return;
  this.pending = true;
  const self = this;
  requestAnimationFrame(function () { self.pending = false; self.render(); });
};

Tree.prototype.render = function () {
  const view = this.box.clientHeight || 600;
  const pos = this.firstInView();
  const shown = Math.min(Math.ceil(view / ROW_H) + 1, Math.max(this.count - pos.first, 0));
  this.layer.style.top = this.box.scrollTop + 'px';
  this.layer.replaceChildren();
  const frag = document.createDocumentFragment();
  for (let i = 0; i < shown; i++) frag.appendChild(this.rowElement(pos.first + i, i * ROW_H - pos.shift));
  this.layer.appendChild(frag);
};

Tree.prototype.hasChildren = function (e) {
  const rows = this.rows;
  return !rows.isFold(e) && e + 1 < rows.rows.length && rows.depth(e + 1, -1) > rows.depth(e, -1);
};

Tree.prototype.rowElement = function (i, top) {
  const rows = this.rows, e = this.ent[i], sub = this.sub[i];
  const fold = rows.isFold(e) && sub < 0;
  const seq = this.seqs[i], text = rows.text(e, sub);
  const row = el('div', 'row');
  row.style.top = top + 'px';
  row.setAttribute('data-index', String(i));
  if (seq === this.selected && !fold) row.classList.add('selected');
  if (fold) row.classList.add('fold');
  if (sub >= 0) row.classList.add('unfolded');
  const f = rows.rows[e];
  row.appendChild(el('span', 'seq', fold ? '' : fmt(seq)));
  const body = el('span', 'body');
  body.style.paddingLeft = (rows.depth(e, sub) * 16) + 'px';
  let toggle = '';
  if (fold) toggle = this.open.has(e) ? '\u25be' : '\u25b8';
  else if (sub < 0 && this.hasChildren(e) && !this.filter) toggle = this.closed.has(seq) ? '\u25b8' : '\u25be';
  body.appendChild(el('span', 'toggle', toggle));
  if (fold) {
    body.appendChild(el('span', 'name', text));
    body.appendChild(el('span', 'range', ' (rows ' + fmt(f.seq) + '\u2013' + fmt(f.last) + ')'));
  } else {
    const name = nameOf(text);
    const at = name ? text.indexOf(name) : -1;
    row.classList.add(text.startsWith('> ') ? 'msg' : text.startsWith('< ') || text.startsWith('= ') ? 'ret'
      : text.startsWith('#') ? 'comment' : 'call');
    if (at >= 0) {
      body.appendChild(document.createTextNode(text.slice(0, at)));
      body.appendChild(el('span', 'name', name));
      body.appendChild(document.createTextNode(text.slice(at + name.length)));
    } else body.appendChild(document.createTextNode(text));
  }
  row.appendChild(body);
  return row;
};

Tree.prototype.click = function (ev) {
  const row = ev.target.closest('.row');
  if (!row) return;
  const i = +row.getAttribute('data-index');
  const e = this.ent[i], sub = this.sub[i];
  if (sub < 0 && ev.target.classList.contains('toggle') || (this.rows.isFold(e) && sub < 0)) { this.toggle(i); return; }
  this.select(this.seqs[i], false);
};

// Opens or closes visible row I: a folded run, or a row's children.
Tree.prototype.toggle = function (i) {
  const e = this.ent[i];
  if (this.sub[i] >= 0) return;
  if (this.rows.isFold(e)) { if (this.open.has(e)) this.open.delete(e); else this.open.add(e); }
  else if (this.hasChildren(e)) {
    const s = this.rows.first[e];
    if (this.closed.has(s)) this.closed.delete(s); else this.closed.add(s);
  } else return;
  this.rebuild();
};

// Up and down move the selection, Enter opens or closes the selected row.
Tree.prototype.key = function (ev) {
  if (!this.count || !['ArrowDown', 'ArrowUp', 'Enter'].includes(ev.key)) return;
  ev.preventDefault();
  let i = this.selected < 0 ? this.firstInView().first : this.indexOf(this.selected);
  if (ev.key === 'Enter') { this.toggle(i); return; }
  i = Math.min(Math.max(i + (ev.key === 'ArrowDown' ? 1 : -1), 0), this.count - 1);
  const pos = this.firstInView(), rows = Math.floor(this.box.clientHeight / ROW_H);
  this.selected = this.seqs[i];
  if (i < pos.first || i >= pos.first + rows - 1) this.scrollToIndex(i); else this.render();
  this.onSelect(this.selected);
};

// Open the tree at SEQ: its folded run opened, its parents opened, the row
// scrolled into view and highlighted.
Tree.prototype.reveal = function (seq) {
  const rows = this.rows, e = rows.find(seq);
  if (e < 0) return;
  if (rows.isFold(e)) this.open.add(e);
  let d = rows.depth(e, -1);
  for (let p = e - 1; p >= 0 && d > 0; p--) {
    const pd = rows.depth(p, -1);
    if (pd < d) { this.closed.delete(rows.first[p]); d = pd; }
  }
  this.selected = seq;
  this.rebuild();
  this.scrollToIndex(this.indexOf(seq));
};

// Index in the visible list of the row nearest at or before SEQ.
Tree.prototype.indexOf = function (seq) {
  let lo = 0, hi = this.count - 1, at = 0;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (this.seqs[mid] <= seq) { at = mid; lo = mid + 1; } else hi = mid - 1;
  }
  return at;
};

Tree.prototype.select = function (seq, reveal) {
  if (reveal) this.reveal(seq); else { this.selected = seq; this.render(); }
  this.onSelect(seq);
};

// ---- search over every line, folded runs included --------------------------

function search(rows, query) {
  const hits = [];
  let total = 0;
  const add = function (seq, depth, text) {
    total++;
    if (hits.length < SHOWN_HITS) hits.push({ seq: seq, depth: depth, text: text });
  };
  for (let e = 0; e < rows.rows.length; e++) {
    if (!rows.isFold(e)) {
      const t = rows.text(e, -1);
      if (t.indexOf(query) >= 0) add(rows.first[e], rows.depth(e, -1), t);
      continue;
    }
    const f = rows.rows[e], s = foldShape(f), lines = foldLines(f);
    // A query without digits or minus signs cannot reach into the numbers, so
    // it matches all repetitions of a line or none: no line is made for it.
    const inNumbers = /[0-9-]/.test(query);
    const may = s.lines.map(function (l) {
      return inNumbers || l.parts.some(function (p) { return typeof p === 'string' && p.indexOf(query) >= 0; });
    });
    if (!may.some(Boolean)) continue;
    for (let j = 0; j < lines; j++) {
      if (!may[j % s.per]) continue;
      const t = rows.text(e, j);
      if (t.indexOf(query) >= 0) add(rows.first[e] + j, rows.depth(e, j), t);
    }
  }
  return { hits: hits, total: total };
}

// ---- the timeline ----------------------------------------------------------

const LANES = [
  { id: 'paint',     title: 'paints',    kinds: ['paint', 'repaint'] },
  { id: 'caption',   title: 'caption',   kinds: ['caption', 'stopwatch'] },
  { id: 'mouse',     title: 'mouse',     kinds: ['mouse'] },
  { id: 'window',    title: 'window',    kinds: ['minimize', 'restore', 'close', 'quit'] },
  { id: 'clipboard', title: 'clipboard', kinds: ['clipboard'] },
  { id: 'script',    title: 'script',    kinds: ['script'] },
  { id: 'frames',    title: 'frames',    kinds: [] },
];

function Timeline(box, marks, frames) {
  this.box = box;
  this.marks = marks;
  this.frames = frames;
  this.byTime = false;
  this.onPick = function () {};
  this.lines = Math.max(num(run.lines), 1);
  // the run's last moment: of its last row or its latest mark
  this.tEnd = Math.max(1, run.rows.length ? rowTime(tree.rows.last[run.rows.length - 1]) : 0);
  for (const m of marks) this.tEnd = Math.max(this.tEnd, num(m.t));
  this.cursorSeq = -1;
  // Thumbnails and stacked marks are laid out in pixels: a new width (the
  // window, or the page's scroll bar appearing) lays them out again.
  const self = this;
  let width = box.clientWidth;
  new ResizeObserver(function () {
    if (box.clientWidth !== width) { width = box.clientWidth; self.draw(); }
  }).observe(box);
}

// Position in 0..1 of a SEQ (or of its time when the axis is time).
Timeline.prototype.pos = function (seq, t) {
  if (this.byTime) return Math.min(num(t) / this.tEnd, 1);
  return Math.min(Math.max((seq - 1) / this.lines, 0), 1);
};

Timeline.prototype.draw = function () {
  const self = this;
  this.box.replaceChildren();
  for (const lane of LANES) {
    const items = lane.id === 'frames' ? this.frames : this.marks.filter(function (m) { return lane.kinds.indexOf(m.kind) >= 0; });
    if (!items.length) continue;
    const row = el('div', 'lane lane-' + lane.id);
    row.appendChild(el('div', 'lane-title', lane.title));
    const track = el('div', 'track');
    row.appendChild(track);
    this.box.appendChild(row);
    if (lane.id === 'frames') {
      this.spread(items).forEach(function (n) { track.appendChild(n); });
      continue;
    }
    const nodes = this.groups(items).map(function (g) { return self.markElement(g[0], g); });
    let height = this.stack(nodes, 0);
    nodes.forEach(function (n) { track.appendChild(n); });
    // bands too narrow for their words say them below, in a line of their own
    const callouts = nodes.filter(function (n) {
      return n.classList.contains('narrow') || Array.from(n.children).some(function (c) { return c.scrollWidth > c.clientWidth + 1; });
    }).map(function (n) { return self.callout(n); });
    if (callouts.length) height = this.stack(callouts, height);
    callouts.forEach(function (n) { track.appendChild(n); });
    row.style.minHeight = height + 4 + 'px';
  }
  const axis = el('div', 'lane axis');
  axis.appendChild(el('div', 'lane-title', this.byTime ? 'ms' : 'row'));
  const track = el('div', 'track');
  for (let k = 0; k <= 4; k++) {
    const tick = el('span', 'tick', this.byTime ? fmt(Math.round(this.tEnd * k / 4)) : fmt(Math.max(1, Math.round(this.lines * k / 4))));
    tick.style.left = (k * 25) + '%';
    track.appendChild(tick);
  }
  axis.appendChild(track);
  this.box.appendChild(axis);
  this.cursor = el('div', 'cursor');
  this.box.appendChild(this.cursor);
  this.placeCursor();
};

// Puts marks that would cover each other on rows of their own, from TOP px
// down; returns the height they take. Bands have their width, ticks their
// label's.
Timeline.prototype.stack = function (nodes, top) {
  const width = Math.max(this.box.clientWidth - 80, 100);
  const ends = [];
  for (const n of nodes) {
    const band = n.classList.contains('band');
    const x = parseFloat(n.style.left) / 100 * width;
    const w = band ? parseFloat(n.dataset.span) * width : n.textContent.length * 7 + 10;
    // a tick near the right end shows its label on its left, or cut short
    // when there is no room on that side either
    let a = x, b = x + w;
    if (!band && b > width) {
      if (x - w >= 0) { n.classList.add('flip'); a = x - w; b = x; }
      else { n.style.maxWidth = Math.max(width - x, 40) + 'px'; b = width; }
    }
    // marks that touch by a few pixels share a row; a narrow band is drawn on top
    let level = 0;
    while (level < ends.length && ends[level] > a + 5) level++;
    if (level >= MAX_LEVELS) level = MAX_LEVELS - 1;   // crowded: the last row takes the overlaps
    ends[level] = n.classList.contains('narrow') ? a + 4 : b + 2;
    n.style.top = (top + 3 + level * (band ? 44 : 22)) + 'px';
  }
  const rowH = nodes.some(function (n) { return n.classList.contains('band'); }) ? 44 : 22;
  return top + Math.max(ends.length, 1) * rowH;
};

// A band's words as a tick of its own, for a band too narrow to hold them.
Timeline.prototype.callout = function (band) {
  const node = el('button', 'mark tick callout', Array.from(band.children, function (c) { return c.textContent; }).filter(Boolean).join(' \u00b7 '));
  node.setAttribute('title', band.getAttribute('title'));
  node.setAttribute('data-row', band.getAttribute('data-row'));
  node.style.left = band.style.left;
  node.addEventListener('click', function () { band.click(); });
  return node;
};

Timeline.prototype.place = function (node, m, band) {
  const a = this.pos(num(m.row), m.t);
  node.style.left = (a * 100) + '%';
  if (band) {
    const end = typeof m.end === 'number' ? m.end : this.lines;
    const b = this.pos(end + 1, rowTime(end));   // the end line is the band's last
    node.style.width = 'max(4px, ' + ((b - a) * 100) + '%)';
    node.dataset.span = String(b - a);
    if ((b - a) * Math.max(this.box.clientWidth - 80, 100) < 40) node.classList.add('narrow');
  }
};

// Ticks of one kind closer than a few pixels become one tick: a burst of
// clipboard calls, the script's "at start" lines.
Timeline.prototype.groups = function (marks) {
  const width = Math.max(this.box.clientWidth - 80, 100), out = [];
  let last = null, lastX = 0;
  for (const m of marks) {
    const x = this.pos(num(m.row), m.t) * width;
    const band = m.kind === 'paint' || m.kind === 'repaint';
    if (last && !band && last[0].kind === m.kind && x - lastX < 8) last.push(m);
    else { last = [m]; out.push(last); }
    lastX = x;
  }
  return out;
};

Timeline.prototype.markElement = function (m, group) {
  group = group || [m];
  const band = m.kind === 'paint' || m.kind === 'repaint';
  const node = el('button', 'mark ' + (band ? 'band ' : 'tick ') + kindClass(m.kind));
  if (m.kind === 'paint') node.classList.add(m.big ? 'big' : 'ordinary', m.ended === 'stopped' ? 'stopped' : 'ended');
  if (m.kind === 'mouse') node.classList.add(m.nested ? 'nested' : 'main');
  node.setAttribute('data-row', String(num(m.row)));
  node.setAttribute('title', group.map(describe).join('\n'));
  if (band && m.kind === 'paint') {
    node.appendChild(el('span', 'mark-label', [paintKind(m), ending(m)].filter(Boolean).join(' \u00b7 ')));
    node.appendChild(el('span', 'mark-label minor', progress(m)));
  } else if (band) {
    node.appendChild(el('span', 'mark-label', shortLabel(m)));
    node.appendChild(el('span', 'mark-label minor', (Array.isArray(m.formats) ? m.formats : []).slice(0, SHOWN_FORMATS).map(str).join(', ')));
  } else if (group.length > 1) {
    node.appendChild(el('span', 'mark-label', shortLabel(m) + ' \u2026 ' + shortLabel(group[group.length - 1]) + ' (' + group.length + ')'));
    node.classList.add('group');
  } else node.appendChild(el('span', 'mark-label', shortLabel(m)));
  this.place(node, m, band);
  const self = this;
  node.addEventListener('click', function () { self.onPick(num(m.row), m); });
  return node;
};

// The frames' thumbnails in one row, each as near its moment as the others
// leave room for, and a tick at the moment itself.
Timeline.prototype.spread = function (frames) {
  const width = Math.max(this.box.clientWidth - 80, 100), thumb = THUMB_W + 3;
  const at = frames.map(function (f) { return this.pos(num(f.row), rowTime(num(f.row))) * width; }, this);
  const left = [];
  at.forEach(function (x, i) { left[i] = Math.max(x - THUMB_W / 2, i ? left[i - 1] + thumb : 0); });
  for (let i = left.length - 1, limit = width; i >= 0; i--) { left[i] = Math.max(Math.min(left[i], limit - THUMB_W), 0); limit = left[i] - 3; }
  const nodes = [];
  frames.forEach(function (f, i) {
    const tick = el('span', 'frame-tick');
    tick.style.left = at[i] + 'px';
    nodes.push(tick);
    const node = this.frameThumb(f);
    node.style.left = left[i] + 'px';
    nodes.push(node);
  }, this);
  return nodes;
};

Timeline.prototype.frameThumb = function (f) {
  const node = el('button', 'mark frame');
  const src = safePng(f.png);
  node.setAttribute('data-row', String(num(f.row)));
  node.setAttribute('title', frameCaption(f));
  if (src) { const img = el('img'); img.setAttribute('alt', frameCaption(f)); img.src = src; node.appendChild(img); }
  const self = this;
  node.addEventListener('click', function () { self.onPick(num(f.row), null); showLarge(f); });
  return node;
};

Timeline.prototype.setCursor = function (seq) { this.cursorSeq = seq; this.placeCursor(); };

Timeline.prototype.placeCursor = function () {
  if (!this.cursor) return;
  if (this.cursorSeq < 0) { this.cursor.style.display = 'none'; return; }
  const title = this.box.querySelector('.lane-title');
  const left = title ? title.offsetWidth : 0;
  const width = this.box.clientWidth - left;
  this.cursor.style.display = 'block';
  this.cursor.style.left = (left + this.pos(this.cursorSeq, rowTime(this.cursorSeq)) * width) + 'px';
  for (const m of this.box.querySelectorAll('.mark.active')) m.classList.remove('active');
  for (const m of this.box.querySelectorAll('.mark[data-row="' + this.cursorSeq + '"]')) m.classList.add('active');
};

function rowTime(seq) {
  const e = tree.rows.find(seq);
  return e < 0 ? 0 : tree.rows.time(e, tree.rows.isFold(e) ? seq - tree.rows.first[e] : -1);
}

// ---- words for marks -------------------------------------------------------

function paintKind(m) { return m.big ? 'big paint' : 'paint'; }

// A paint with no polls drew nothing of the figure: it only validated.
function drewNothing(m) { return Boolean(words.poll) && m.polls === 0; }

function progress(m) {
  if (!words.poll || m.units === undefined || m.units === null || drewNothing(m)) return '';
  return fmt(m.units) + (m.of ? ' of ' + fmt(m.of) : '') + ' ' + (m.units === 1 && !m.of ? words.unit : words.units);
}

function ending(m) {
  if (!words.poll) return words.drew;
  if (drewNothing(m)) return 'drew nothing';
  if (m.ended === 'stopped')
    return 'stopped by ' + (str(m.by) || 'a message') + (m.at !== undefined && m.at !== null ? ' at ' + words.unit + ' ' + fmt(m.at) : '');
  return m.ended === 'end' ? 'to its end' : '';
}

// The paint a mark at SEQ happened inside, and the unit it came at.
function inPaint(seq) {
  let found = null;
  for (const p of run.marks) if (p.kind === 'paint' && num(p.row) <= seq && num(p.end) >= seq) found = p;
  if (!found) return null;
  const at = words.poll ? tree.rows.countCalls(words.poll, num(found.row), seq) : null;
  return { paint: found, at: at };
}

function shortLabel(m) {
  switch (m.kind) {
    case 'paint': return [paintKind(m), progress(m), ending(m)].filter(Boolean).join(' \u00b7 ');
    case 'repaint': return 'repaint \u00b7 ' + (m.formats || []).length + ' formats';
    case 'caption': case 'stopwatch': return '\u201c' + str(m.text) + '\u201d';
    case 'mouse': return { WM_LBUTTONDOWN: 'down', WM_MOUSEMOVE: 'move', WM_LBUTTONUP: 'up' }[m.msg] || str(m.msg);
    case 'clipboard': return str(m.op).replace('Clipboard', '') + (m.ok === false ? ' \u2717' : '');
    case 'script': return 'line ' + num(m.line);
    case 'minimize': return 'minimised';
    case 'restore': return 'restored';
    default: return str(m.kind);
  }
}

// One sentence a person reads about a mark.
function describe(m) {
  const row = ' (row ' + fmt(num(m.row)) + ')';
  switch (m.kind) {
    case 'paint': {
      const how = m.big ? 'The big paint, through a window DC from the main loop,' : 'A paint (WM_PAINT, BeginPaint)' + (m.level ? ' at level ' + num(m.level) : '');
      if (drewNothing(m)) return how + ' drew nothing: BeginPaint and EndPaint only validated the window' + row + '.';
      if (!words.poll) return how + ' ' + words.drew + row + '.';
      const parts = [progress(m) ? 'drew ' + progress(m) : '', m.ended === 'stopped' ? 'was ' + ending(m) : m.ended === 'end' ? 'went to its end' : ''];
      return how + ' ' + (parts.filter(Boolean).join(' and ') || 'ran') + row + '.';
    }
    case 'repaint': {
      const f = Array.isArray(m.formats) ? m.formats.map(str) : [];
      const named = f.slice(0, SHOWN_FORMATS).join(', ') + (f.length > SHOWN_FORMATS ? ' and ' + fmt(f.length - SHOWN_FORMATS) + ' more' : '');
      return 'A repaint listed ' + fmt(f.length) + ' format' + (f.length === 1 ? '' : 's') + (f.length ? ': ' + named : '') + row + '.';
    }
    case 'caption': return 'The caption became \u201c' + str(m.text) + '\u201d' + row + '.';
    case 'stopwatch': return 'The stopwatch read \u201c' + str(m.text) + '\u201d in the caption' + row + '.';
    case 'mouse': {
      const p = inPaint(num(m.row));
      let where = m.nested ? 'at the nested level' : 'at the main level';
      if (p && m.nested) where += ', inside the ' + paintKind(p.paint) + (p.at ? ' at ' + words.unit + ' ' + fmt(p.at) : '');
      const what = { WM_LBUTTONDOWN: 'button down', WM_MOUSEMOVE: 'move', WM_LBUTTONUP: 'button up' }[m.msg] || '';
      return 'Mouse ' + what + ' (' + str(m.msg) + ') at ' + num(m.x) + ', ' + num(m.y) + ', dispatched ' + where + row + '.';
    }
    case 'minimize': return 'The window was minimised' + row + '.';
    case 'restore': return 'The window was restored' + row + '.';
    case 'close': return 'A close request reached the window' + row + '.';
    case 'quit': return 'The quit message was posted' + row + '.';
    case 'clipboard': return str(m.op) + (m.ok === false ? ' failed' : ' succeeded') + row + '.';
    case 'script': return 'Script line ' + num(m.line) + ' ran: ' + str(m.text) + row + '.';
    default: return (str(m.label) || str(m.kind)) + row + '.';
  }
}

function frameCaption(f) {
  const why = { paint: 'at the end of a paint', caption: 'at a caption change', script: 'asked by the script' }[f.why] || str(f.why);
  return 'The client area at row ' + fmt(num(f.row)) + ', ' + why;
}

// The summary: one line per mark, runs of clipboard operations as one line.
function summaryItems(marks) {
  const items = [];
  for (let i = 0; i < marks.length; i++) {
    const m = marks[i];
    if (m.kind !== 'clipboard') { items.push({ row: num(m.row), text: describe(m), kind: str(m.kind) }); continue; }
    const ops = [];
    let j = i, failed = 0;
    while (j < marks.length && marks[j].kind === 'clipboard') {
      const op = str(marks[j].op), last = ops[ops.length - 1];
      if (marks[j].ok === false) failed++;
      if (last && last.op === op) last.k++; else ops.push({ op: op, k: 1 });
      j++;
    }
    items.push({ row: num(m.row), kind: 'clipboard', text: 'Clipboard: ' + ops.map(function (o) {
      return o.k > 1 ? o.op + ' \u00d7' + o.k : o.op; }).join(', ') + (failed ? ' (' + failed + ' failed)' : '') + ' (rows ' + fmt(num(m.row)) + '\u2013' + fmt(num(marks[j - 1].row)) + ').' });
    i = j - 1;
  }
  return items;
}

// ---- pictures --------------------------------------------------------------

function showLarge(f) {
  const src = safePng(f.png);
  const box = document.getElementById('large');
  box.replaceChildren();
  if (src) { const img = el('img'); img.src = src; img.setAttribute('alt', frameCaption(f)); box.appendChild(img); }
  box.appendChild(el('p', null, frameCaption(f)));
  box.hidden = false;
}

function drawPictures(box) {
  const shot = safePng(run.screenshot);
  if (shot) {
    const fig = el('figure', 'screenshot');
    const img = el('img'); img.src = shot; img.setAttribute('alt', 'the screenshot of the run');
    fig.appendChild(img);
    fig.appendChild(el('figcaption', null, 'The screenshot of the run'));
    box.appendChild(fig);
  }
  run.frames.forEach(function (f) {
    const src = safePng(f.png);
    if (!src) return;
    const fig = el('figure', 'frame');
    const img = el('img'); img.src = src; img.setAttribute('alt', frameCaption(f));
    fig.appendChild(img);
    fig.appendChild(el('figcaption', null, frameCaption(f)));
    fig.addEventListener('click', function () { showLarge(f); tree.select(num(f.row), true); });
    box.appendChild(fig);
  });
  if (!box.children.length) box.appendChild(el('p', 'none', 'No pictures in this run.'));
}

// ---- wiring ----------------------------------------------------------------

function readRun() {
  const data = JSON.parse(document.getElementById('run-data').textContent);
  data.program = data.program || {};
  for (const k of ['rows', 'marks', 'frames', 'script']) if (!Array.isArray(data[k])) data[k] = [];
  data.marks = data.marks.filter(function (m) { return m && typeof m === 'object'; });
  data.frames = data.frames.filter(function (f) { return f && typeof f === 'object'; });
  return data;
}

function drawHeader() {
  const p = run.program;
  document.title = str(p.name) + ' \u2014 trace page';
  document.getElementById('program').textContent = str(p.name);
  document.getElementById('description').textContent = str(p.description);
  const facts = [str(run.driver), run.clock === 'real' ? 'real time' : 'virtual clock', fmt(num(run.lines)) + ' trace lines',
    fmt(run.rows.length) + ' rows after folding'];
  document.getElementById('facts').textContent = facts.filter(Boolean).join(' \u00b7 ');
  const script = document.getElementById('script');
  for (const s of run.script) {
    const li = el('li');
    li.appendChild(el('span', 'seq', num(s.line)));
    li.appendChild(document.createTextNode(str(s.text)));
    script.appendChild(li);
  }
  document.getElementById('script-box').hidden = !run.script.length;
}

// The legend names only what this run's timeline shows.
function drawLegend() {
  const has = {
    paint: run.marks.some(function (m) { return m.kind === 'paint' || m.kind === 'repaint'; }),
    big: run.marks.some(function (m) { return m.kind === 'paint' && m.big; }),
    stopped: run.marks.some(function (m) { return m.kind === 'paint' && m.ended === 'stopped'; }),
    nested: run.marks.some(function (m) { return m.kind === 'mouse' && m.nested; }),
    main: run.marks.some(function (m) { return m.kind === 'mouse' && !m.nested; }),
  };
  for (const key of document.querySelectorAll('#legend .key'))
    if (key.classList[1] in has) key.hidden = !has[key.classList[1]];
}

function drawSummary() {
  const list = document.getElementById('summary');
  for (const it of summaryItems(run.marks)) {
    const li = el('li', kindClass(it.kind));
    const a = el('button', 'link', it.text);
    a.setAttribute('data-row', String(it.row));
    a.addEventListener('click', function () { tree.select(it.row, true); });
    li.appendChild(a);
    list.appendChild(li);
  }
}

function wireSearch() {
  const form = document.getElementById('search-form');
  const out = document.getElementById('hits');
  const count = document.getElementById('hit-count');
  form.addEventListener('submit', function (ev) {
    ev.preventDefault();
    const q = document.getElementById('search').value;
    out.replaceChildren();
    if (!q) { count.textContent = ''; return; }
    const r = search(tree.rows, q);
    count.textContent = fmt(r.total) + (r.total === 1 ? ' line' : ' lines') + (r.total > r.hits.length ? ', the first ' + fmt(r.hits.length) + ' listed' : '');
    for (const h of r.hits) {
      const li = el('li', 'hit');
      const b = el('button', 'link');
      b.setAttribute('data-row', String(h.seq));
      b.appendChild(el('span', 'seq', fmt(h.seq)));
      b.appendChild(el('span', 'level', 'level ' + h.depth));
      b.appendChild(el('span', 'hit-text', h.text));
      b.addEventListener('click', function () { tree.select(h.seq, true); });
      li.appendChild(b);
      out.appendChild(li);
    }
  });
  const filterForm = document.getElementById('filter-form');
  const apply = function (ev) {
    if (ev) ev.preventDefault();
    const names = document.getElementById('filter-name').value.split(/[\s,]+/).filter(Boolean);
    const hwndText = document.getElementById('filter-hwnd').value.trim();
    const hwnd = hwndText === '' ? null : +hwndText;
    if (!names.length && hwnd === null) { tree.filter = null; tree.rebuild(); return; }
    const nameSet = new Set(names);
    tree.filterNeedsValues = hwnd !== null;
    tree.filter = function (text) {
      if (nameSet.size && !nameSet.has(nameOf(text))) return false;
      return hwnd === null || hwndOf(text) === hwnd;
    };
    tree.rebuild();
    if (tree.selected >= 0) tree.scrollToIndex(tree.indexOf(tree.selected));
  };
  filterForm.addEventListener('submit', apply);
  document.getElementById('filter-clear').addEventListener('click', function () {
    document.getElementById('filter-name').value = '';
    document.getElementById('filter-hwnd').value = '';
    apply();
  });
}

function main() {
  run = readRun();
  words = WORDING[str(run.program.name)] || PLAIN_WORDING;
  drawHeader();
  tree = new Tree(new Rows(run.rows), document.getElementById('tree'));
  drawSummary();
  drawPictures(document.getElementById('pictures'));
  // the timeline last, laid out for the width the rest of the page leaves it
  timeline = new Timeline(document.getElementById('timeline'), run.marks, run.frames);
  timeline.onPick = function (seq) { tree.select(seq, true); };
  tree.onSelect = function (seq) {
    timeline.setCursor(seq);
    const p = inPaint(seq);
    document.getElementById('selected').textContent = 'row ' + fmt(seq) +
      (p ? ' \u00b7 inside the ' + paintKind(p.paint) + (p.at ? ', ' + words.unit + ' ' + fmt(p.at) : '') : '');
  };
  const axis = document.getElementById('axis');
  axis.hidden = run.clock !== 'real';
  axis.addEventListener('change', function () { timeline.byTime = axis.querySelector('input:checked').value === 'time'; timeline.draw(); });
  timeline.draw();
  drawLegend();
  wireSearch();
  const large = document.getElementById('large');
  large.addEventListener('click', function () { large.hidden = true; });
  document.addEventListener('keydown', function (ev) { if (ev.key === 'Escape') large.hidden = true; });
  performance.mark('first-view');
  document.body.setAttribute('data-ready', '1');
}

main();
})();
