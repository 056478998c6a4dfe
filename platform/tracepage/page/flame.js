// flame.js: the flame chart of the nesting, the timeline's main lane. Every
// call and every message dispatched is a box from its line to its last
// line, at its depth in the trace; what runs inside it stands under it. A
// message is told apart by how it came: taken from the queue by a loop
// (DispatchMessage), at the main level or from a loop inside a handler, or
// sent from inside a call. Where the run read the program's frames (the
// rows' STACK), the program's functions between a box and those under it
// are boxes of their own, shared by the rows under them that have them.

const FLAME_ROW = 18;        // px per depth
const FLAME_LABEL = 34;      // px a box needs before it shows its name

// How a box came to run, in the words the whole page uses (the legend,
// the boxes, the sentences, the tree, the counts).
const LEVEL_WORDS = {
  main: 'taken by the main loop',
  nested: 'nested, from the inner loop',
  sent: 'sent, from inside a call',
  call: 'a call',
  fold: 'a folded run',
  program: 'the program\'s own function',
};

// The boxes of the run's rows (the tree's, unless ROWS), made once.
function theFlame(rows) {
  rows = rows || tree.rows;
  return rows.flame || (rows.flame = flameBoxes(rows));
}

// The words of the message a line is in (its own when it is a message's
// line), or '' outside every message.
function levelAt(seq, rows) {
  const boxes = theFlame(rows).boxes;
  let lo = 0, hi = boxes.length - 1, at = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (boxes[mid].seq <= seq) { at = mid; lo = mid + 1; } else hi = mid - 1;
  }
  for (let b = at >= 0 ? boxes[at] : null; b; b = b.parent)
    if (b.last >= seq && isMessageBox(b)) return LEVEL_WORDS[b.kind];
  return '';
}

function isMessageBox(b) { return b.kind !== 'call' && b.kind !== 'fold' && b.kind !== 'program'; }

// The program's frames of STACK below those of ABOVE (nodes of
// run.stacks), outermost first.
function framesBetween(above, stack) {
  const nodes = Array.isArray(run.stacks) ? run.stacks : [];
  const node = function (id) { return id > 0 && id < nodes.length && Array.isArray(nodes[id]) ? nodes[id] : null; };
  const upper = new Set(), out = [];
  for (let n = above, guard = 0; node(n) && guard < nodes.length; n = num(node(n)[0]), guard++) upper.add(n);
  for (let n = stack, guard = 0; node(n) && !upper.has(n) && guard < nodes.length; n = num(node(n)[0]), guard++) out.push(n);
  return out.reverse();
}

// The boxes of the rows: one pass with a stack of the boxes still open.
// A box's row on the chart is one below the box it stands in, the
// program's included; its depth is the trace's.
function flameBoxes(rows) {
  const boxes = [], open = [];
  const n = rows.rows.length;
  let maxRow = 0;
  // Ends the boxes at depth UPTO and below; with KEEP, the program's boxes
  // at UPTO stay open for the next row to share.
  const close = function (upTo, seq, keep) {
    for (let top = open[open.length - 1]; top && top.depth >= upTo; top = open[open.length - 1]) {
      if (keep && top.depth === upTo && top.kind === 'program') break;
      open.pop().last = seq;
    }
  };
  const add = function (box) {
    box.parent = open[open.length - 1] || null;
    box.row = box.parent ? box.parent.row + 1 : 0;
    boxes.push(box);
    maxRow = Math.max(maxRow, box.row);
  };
  // The program's boxes for a row of stack STACK at depth D: those open
  // that it shares, the others ended and (with BEGIN) its own begun.
  const program = function (e, seq, d, stack, begin) {
    let at = open.length;
    while (at > 0 && open[at - 1].kind === 'program') at--;
    const above = at > 0 ? open[at - 1].stack : 0, want = framesBetween(above, stack);
    let same = 0;
    while (same < want.length && at + same < open.length && open[at + same].node === want[same]) same++;
    while (open.length > at + same) open.pop().last = seq - 1;
    if (!begin) return;
    for (const id of want.slice(same)) {
      const name = str(run.stacks[id][1]);
      const box = { e: e, seq: seq, last: seq, depth: d, kind: 'program', name: name, text: name, node: id };
      add(box);
      open.push(box);
    }
  };
  for (let e = 0; e < n; e++) {
    const d = rows.depth(e, -1), seq = rows.first[e];
    if (rows.isFold(e)) {
      // A folded run has no stack of its own: it stands in the program's
      // boxes that the rows on both sides of it share.
      close(d, seq - 1, true);
      const next = e + 1 < n && !rows.isFold(e + 1) && rows.depth(e + 1, -1) === d ? rows.rows[e + 1] : null;
      program(e, seq, d, next ? num(next[4]) : 0, false);
      add({ e: e, seq: seq, last: rows.last[e], depth: d, kind: 'fold', name: rows.text(e, -1) });
      continue;
    }
    const text = rows.text(e, -1);
    const ends = text.startsWith('< ') || text.startsWith('= ');
    if (ends) {
      close(d + 1, seq - 1);
      const top = open[open.length - 1];
      if (top && top.depth === d && top.kind !== 'program') open.pop().last = seq;
      continue;
    }
    close(d, seq - 1, true);
    if (text.startsWith('#')) continue;
    const stack = num(rows.rows[e][4]);
    program(e, seq, d, stack, true);
    let parent = open[open.length - 1] || null;
    while (parent && parent.kind === 'program') parent = parent.parent;
    const message = text.startsWith('> ');
    let kind = 'call';
    if (message) {
      const dispatched = parent && parent.kind === 'call' && parent.name === 'DispatchMessage';
      kind = !dispatched ? 'sent' : flameInsideMessage(parent) ? 'nested' : 'main';
    }
    const box = { e: e, seq: seq, last: seq, depth: d, kind: kind, name: nameOf(text) || text, text: text, stack: stack };
    add(box);
    open.push(box);
  }
  close(0, num(run.lines));
  return { boxes: boxes, maxRow: maxRow };
}

// Whether a box runs inside a message's handler.
function flameInsideMessage(box) {
  for (let p = box.parent; p; p = p.parent) if (isMessageBox(p)) return true;
  return false;
}

// A message's parameters as the platform reads them, where it knows them:
// "SIZE_MINIMIZED, 0 \u00d7 0", "at 560, 20", "SC_CLOSE"; '' otherwise.
function decodedParams(text) {
  const m = /^> (\w+)\(\d+, (0x[0-9A-F]+|-?\d+), (0x[0-9A-F]+|-?\d+)\)$/.exec(text);
  if (!m) return '';
  const wp = Number(m[2]), lp = Number(m[3]) >>> 0, lo = lp & 0xFFFF, hi = lp >>> 16;
  const sword = function (v) { return v >= 0x8000 ? v - 0x10000 : v; };
  switch (m[1]) {
    case 'WM_SIZE': return (['SIZE_RESTORED', 'SIZE_MINIMIZED', 'SIZE_MAXIMIZED'][wp] || String(wp)) + ', ' + lo + ' \u00d7 ' + hi;
    case 'WM_MOVE': return 'to ' + sword(lo) + ', ' + sword(hi);
    case 'WM_MOUSEMOVE': case 'WM_LBUTTONDOWN': case 'WM_LBUTTONUP':
      return 'at ' + sword(lo) + ', ' + sword(hi) + (wp & 1 ? ', MK_LBUTTON' : '');
    case 'WM_SYSCOMMAND': return syscommandName(wp & 0xFFF0) + (lp ? ', ' + lo + ', ' + hi : '');
    default: return '';
  }
}

const CLIPBOARD_FORMATS = { 1: 'CF_TEXT', 2: 'CF_BITMAP', 3: 'CF_METAFILEPICT', 4: 'CF_SYLK', 5: 'CF_DIF', 6: 'CF_TIFF',
  7: 'CF_OEMTEXT', 8: 'CF_DIB', 9: 'CF_PALETTE', 0x80: 'CF_OWNERDISPLAY', 0x81: 'CF_DSPTEXT', 0x82: 'CF_DSPBITMAP',
  0x83: 'CF_DSPMETAFILEPICT' };

// The name of a clipboard format: the standard ones, and those the run's
// repaints listed by name.
function formatName(n) {
  if (CLIPBOARD_FORMATS[n]) return CLIPBOARD_FORMATS[n];
  for (const m of run.marks)
    for (const f of Array.isArray(m.formats) ? m.formats : []) {
      const k = /^(\d+) (.*)$/.exec(str(f));
      if (k && +k[1] === n) return k[2];
    }
  return '';
}

// A call's clipboard format, named and numbered as the program shows it.
function decodedCall(text) {
  const m = /^(GetClipboardData|SetClipboardData|IsClipboardFormatAvailable|GetClipboardFormatName)\((\d+)/.exec(text);
  if (!m || +m[2] === 0) return '';
  const name = formatName(+m[2]);
  return formatShown(m[2] + (name ? ' ' + name : ''));
}

// A sentence for a box: what it is, how it came, its rows.
function flameTitle(b) {
  const rows = b.seq === b.last ? 'row ' + fmt(b.seq) : 'rows ' + fmt(b.seq) + '\u2013' + fmt(b.last);
  if (b.kind === 'fold') return b.name + ' (' + rows + ')';
  if (b.kind === 'program') return b.name + ': ' + LEVEL_WORDS.program + ' (' + rows + ')';
  const said = b.kind === 'call' ? decodedCall(b.text) : decodedParams(b.text);
  const what = (b.kind === 'call' ? b.text : b.text.slice(2)) + (said ? ' [' + said + ']' : '') + (b.kind === 'call' ? '' : ': ' + LEVEL_WORDS[b.kind]);
  return what + ' (' + rows + ', depth ' + b.depth + ')';
}

// Draws the lane into TRACK (WIDTH px) at the timeline's view. Boxes of
// under a pixel are drawn a pixel wide, one a pixel column and depth, so
// that each place on the lane picks something.
function drawFlame(tl, track, width) {
  const flame = tl.flame;
  track.style.height = (flame.maxRow + 1) * FLAME_ROW + 'px';
  const taken = new Map();
  const frag = document.createDocumentFragment();
  for (const b of flame.boxes) {
    let x0 = tl.pos(b.seq, rowTime(b.seq)) * width;
    const x1 = tl.pos(b.last + 1, rowTime(b.last)) * width;
    // a box drawn wider than it is still stands inside its parent
    if (x1 - x0 < 1 && b.parent) x0 = Math.max(Math.min(x0, b.parent.x1 - 1), b.parent.x0);
    b.x0 = x0;
    b.x1 = Math.max(x1, x0 + 1);
    if (x1 < 0 || x0 > width) continue;
    const px = Math.floor(x0) * (flame.maxRow + 1) + b.row;
    if (x1 - x0 < 1) { if (taken.has(px)) continue; taken.set(px, true); }
    const node = el('button', 'fbox fbox-' + b.kind);
    node.style.left = x0 + 'px';
    node.style.width = Math.max(x1 - x0, 1) + 'px';
    node.style.top = b.row * FLAME_ROW + 'px';
    node.setAttribute('data-row', String(b.seq));
    node.setAttribute('data-last', String(b.last));
    node.setAttribute('data-depth', String(b.depth));
    node.setAttribute('title', flameTitle(b));
    if (x1 - x0 >= FLAME_LABEL) node.textContent = b.name; else node.classList.add('thin');
    frag.appendChild(node);
  }
  track.appendChild(frag);
  track.addEventListener('click', function (ev) {
    const box = ev.target.closest('.fbox');
    if (box) tl.onPick(+box.getAttribute('data-row'), null);
  });
  track.addEventListener('dblclick', function (ev) {
    const box = ev.target.closest('.fbox');
    if (box) tl.fit(+box.getAttribute('data-row'), +box.getAttribute('data-last'));
  });
}
