// tree.js: the call tree, virtual: only the rows in view exist.

const ROW_H = 18;              // px per tree row, fixed so the tree can be virtual
const MAX_SCROLL_H = 8000000;  // browsers cap element heights; beyond this the scroll is scaled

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
  this.crumbBox = null;           // where the selected row's ancestors are shown, if anywhere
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
    // captions and names read as Windows-1252, the trace's escapes on hover
    const shown = decodeLiterals(text);
    // a message says how it came, in the words of the timeline and the sentences
    const level = text.startsWith('> ') ? levelAt(seq, rows) : '';
    if (shown !== text || level) row.setAttribute('title', text + (level ? ' \u2014 ' + level : ''));
    if (at >= 0) {
      body.appendChild(document.createTextNode(shown.slice(0, at)));
      body.appendChild(el('span', 'name', name));
      body.appendChild(document.createTextNode(shown.slice(at + name.length)));
    } else body.appendChild(document.createTextNode(shown));
  }
  row.appendChild(body);
  return row;
};

// Every visible row, as far as the tree is open, into BOX: the printed
// tree, which cannot scroll.  Past PRINT_ROWS rows a line says how many more.
const PRINT_ROWS = 100000;
Tree.prototype.printInto = function (box) {
  const frag = document.createDocumentFragment(), n = Math.min(this.count, PRINT_ROWS);
  for (let i = 0; i < n; i++) frag.appendChild(this.rowElement(i, 0));
  if (this.count > n) frag.appendChild(el('p', 'none', fmt(this.count - n) + (this.count - n === 1 ? ' more row is' : ' more rows are') + ' open in the tree, not printed'));
  box.replaceChildren(frag);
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

// Up and down move the selection, Enter opens or closes the selected row,
// whenever the tree has the focus.
Tree.prototype.key = function (ev) {
  if (!this.count || !['ArrowDown', 'ArrowUp', 'Enter'].includes(ev.key)) return;
  ev.preventDefault();
  let i = this.selected < 0 ? this.firstInView().first : this.indexOf(this.selected);
  if (ev.key === 'Enter') { this.toggle(i); return; }
  i = Math.min(Math.max(i + (ev.key === 'ArrowDown' ? 1 : -1), 0), this.count - 1);
  const pos = this.firstInView(), rows = Math.floor(this.box.clientHeight / ROW_H);
  this.selected = this.seqs[i];
  if (i < pos.first || i >= pos.first + rows - 1) this.scrollToIndex(i); else this.render();
  this.selectedChanged();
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

// A row picked elsewhere (a mark, a sentence, a hit, a crumb) gives the
// tree the focus, so that the keys go on from there.
Tree.prototype.select = function (seq, reveal) {
  if (reveal) { this.reveal(seq); this.box.focus({ preventScroll: true }); } else { this.selected = seq; this.render(); }
  this.selectedChanged();
};

Tree.prototype.selectedChanged = function () {
  if (this.crumbBox) drawCrumbs(this.crumbBox, this.crumbs(this.selected), this);
  this.onSelect(this.selected);
};

// The program's functions on stack ID of run.stacks, outermost first.
function stackPath(id) {
  const nodes = Array.isArray(run.stacks) ? run.stacks : [], out = [];
  for (let guard = 0; id > 0 && id < nodes.length && Array.isArray(nodes[id]) && guard < nodes.length; guard++) {
    out.push(str(nodes[id][1]));
    id = num(nodes[id][0]);
  }
  return out.reverse();
}

// The line SEQ and the lines that enclose it, outermost first: each its
// SEQ, text and the program's stack (0 where the run gave none).
Tree.prototype.crumbs = function (seq) {
  const rows = this.rows, out = [];
  let e = rows.find(seq);
  if (e < 0) return out;
  let want = Infinity;
  for (let first = true; e >= 0 && want > 0; e--, first = false) {
    const r = rows.rows[e];
    if (!rows.isFold(e)) {
      const d = rows.depth(e, -1);
      if (d < want) { out.push({ seq: rows.first[e], text: str(r[2]), stack: num(r[4]) }); want = d; }
    } else if (num(r.d) < want) {
      for (let j = first ? seq - rows.first[e] : foldLines(r) - 1; j >= 0 && want > num(r.d); j--) {
        const d = rows.depth(e, j);
        if (d < want) { out.push({ seq: rows.first[e] + j, text: foldText(r, j), stack: 0 }); want = d; }
      }
    }
  }
  return out.reverse();
};

// The crumbs as a line of links, the program's frames between them: those
// of each line's stack below the stack of the line before it.
function drawCrumbs(box, crumbs, tree) {
  box.replaceChildren();
  if (!crumbs.length) return;
  let above = [];
  crumbs.forEach(function (c, i) {
    const path = stackPath(c.stack);
    if (path.length) {
      const same = above.length <= path.length && above.every(function (n, k) { return path[k] === n; });
      for (let k = same ? above.length : 0; k < path.length;) {
        let j = k;
        while (j < path.length && path[j] === path[k]) j++;
        const f = el('span', 'crumb-frame', path[k] + (j - k > 1 ? ' ×' + (j - k) : ''));
        if (j - k > 1) f.title = (j - k) + ' frames of ' + path[k] + ' on the stack';
        box.appendChild(f);
        k = j;
      }
      above = path;
    }
    const b = el('button', 'link crumb' + (i === crumbs.length - 1 ? ' here' : ''), nameOf(c.text) ? (c.text.startsWith('> ') ? '> ' : '') + nameOf(c.text) : c.text.slice(0, 40));
    b.title = 'row ' + fmt(c.seq) + ': ' + c.text;
    b.addEventListener('click', function () { tree.select(c.seq, true); });
    box.appendChild(b);
  });
}
