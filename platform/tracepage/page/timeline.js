// timeline.js: the timeline: one lane of marks per subject, the frames'
// thumbnails, the axis and the cursor of the selected row.

const MAX_LEVELS = 4;          // rows of marks a timeline lane stacks at most
const THUMB_W = 56;            // px of a frame's thumbnail on the timeline

const LANES = [
  { id: 'paint',     title: 'paints',    kinds: ['paint', 'repaint'] },
  { id: 'caption',   title: 'caption',   kinds: ['caption', 'stopwatch'] },
  { id: 'mouse',     title: 'mouse',     kinds: ['mouse'] },
  { id: 'window',    title: 'window',    kinds: ['minimize', 'restore', 'close', 'quit'] },
  { id: 'clipboard', title: 'clipboard', kinds: ['clipboard'] },
  { id: 'input',     title: 'input',     kinds: ['input'] },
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
  this.flame = theFlame();
  this.view = { a: 0, b: 1 };   // the part of the run in view (zoom.js)
  this.range = null;            // rows chosen on the ruler
  // Thumbnails and stacked marks are laid out in pixels: a new width (the
  // window, or the page's scroll bar appearing) lays them out again.
  const self = this;
  let width = box.clientWidth;
  new ResizeObserver(function () {
    if (box.clientWidth !== width) { width = box.clientWidth; self.draw(); }
  }).observe(box);
}

// Position in 0..1 of a SEQ (or of its time when the axis is time) in the whole run.
Timeline.prototype.rawPos = function (seq, t) {
  if (this.byTime) return Math.min(num(t) / this.tEnd, 1);
  return Math.min(Math.max((seq - 1) / this.lines, 0), 1);
};

// The same in the view: outside 0..1 when out of it.
Timeline.prototype.pos = function (seq, t) {
  return (this.rawPos(seq, t) - this.view.a) / (this.view.b - this.view.a);
};

Timeline.prototype.redraw = function () {
  if (this.pending) return;
  this.pending = true;
  const self = this;
  requestAnimationFrame(function () { self.pending = false; self.draw(); });
};

Timeline.prototype.fit = function (seqA, seqB) { fitRows(this, seqA, seqB); };

Timeline.prototype.draw = function () {
  const self = this;
  this.box.replaceChildren();
  const width = Math.max(this.box.clientWidth - 80, 100);
  const flame = el('div', 'lane lane-flame');
  flame.appendChild(el('div', 'lane-title', 'calls'));
  const flameTrack = el('div', 'track');
  flame.appendChild(flameTrack);
  this.box.appendChild(flame);
  drawFlame(this, flameTrack, width);
  if (found) this.box.appendChild(drawHitsLane(this, width));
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
    // bands too narrow for their words say them below, in a line of their own;
    // only a band's labels are boxes to measure (a tick's are inline, whose
    // widths engines report differently)
    const callouts = nodes.filter(function (n) {
      if (!n.classList.contains('band')) return false;
      return n.classList.contains('narrow') || Array.from(n.children).some(function (c) { return c.scrollWidth > c.clientWidth + 1; });
    }).map(function (n) { return self.callout(n); });
    if (callouts.length) height = this.stack(callouts, height);
    callouts.forEach(function (n) { track.appendChild(n); });
    row.style.minHeight = height + 4 + 'px';
  }
  this.box.appendChild(drawRuler(this, width));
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
    // a stopped paint's band ends where it stopped
    const end = typeof m.stop === 'number' ? m.stop : typeof m.end === 'number' ? m.end : this.lines;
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
    // inputs of different kinds are told apart even when close together
    const same = last && last[0].kind === m.kind && (m.kind !== 'input' || last[0].input.kind === m.input.kind);
    if (same && !band && x - lastX < 8) last.push(m);
    else { last = [m]; out.push(last); }
    lastX = x;
  }
  return out;
};

Timeline.prototype.markElement = function (m, group) {
  group = group || [m];
  const band = m.kind === 'paint' || m.kind === 'repaint';
  const node = el('button', 'mark ' + (band ? 'band ' : 'tick ') + kindClass(m.kind));
  if (m.kind === 'paint') node.classList.add(m.big ? 'big' : 'ordinary', m.ended === 'stopped' || m.ended === 'open' ? m.ended : 'ended');
  if (m.kind === 'mouse') node.classList.add(m.nested ? 'nested' : 'main');
  node.setAttribute('data-row', String(num(m.row)));
  node.setAttribute('title', group.map(describe).join('\n'));
  if (band && m.kind === 'paint') {
    node.appendChild(el('span', 'mark-label', [paintKind(m), ending(m)].filter(Boolean).join(' \u00b7 ')));
    node.appendChild(el('span', 'mark-label minor', progress(m)));
  } else if (band) {
    node.appendChild(el('span', 'mark-label', shortLabel(m)));
    node.appendChild(el('span', 'mark-label minor', (Array.isArray(m.formats) ? m.formats : []).slice(0, SHOWN_FORMATS).map(formatShown).join(', ')));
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
