// zoom.js: the timeline's view of the run (a part of it, zoomed), the
// ruler whose ticks follow it, and a range chosen on the ruler, counted.
// Wheel and pinch zoom about the pointer, a drag pans, keys zoom and pan.

const ZOOM_STEP = 1.5;       // a key's zoom
const PAN_STEP = 0.1;        // a key's pan, of the view's width
const MIN_SPAN = 1e-7;       // the narrowest view, of the whole run

// The view [a, b] of the whole run (0..1), kept inside it.
function setView(tl, a, b) {
  let span = Math.min(Math.max(b - a, MIN_SPAN), 1);
  a = Math.min(Math.max(a, 0), 1 - span);
  tl.view = { a: a, b: a + span };
  tl.redraw();
}

// A position 0..1 of the run at fraction X of the track in view.
function viewAt(tl, x) { return tl.view.a + x * (tl.view.b - tl.view.a); }

function zoomAbout(tl, x, factor) {
  const at = viewAt(tl, x), span = (tl.view.b - tl.view.a) * factor;
  setView(tl, at - x * span, at - x * span + span);
}

function panBy(tl, d) {
  const span = tl.view.b - tl.view.a;
  setView(tl, tl.view.a + d * span, tl.view.b + d * span);
}

// Rows SEQA..SEQB filling the view, with a little room either side.
function fitRows(tl, seqA, seqB) {
  const a = tl.rawPos(seqA, rowTime(seqA)), b = tl.rawPos(seqB + 1, rowTime(seqB));
  const room = Math.max((b - a) * 0.05, MIN_SPAN);
  setView(tl, a - room, b + room);
}

// A round step for about COUNT ticks over SPAN: 1, 2 or 5 times a power of ten.
function niceStep(span, count) {
  const raw = span / count, p = Math.pow(10, Math.floor(Math.log10(Math.max(raw, 1e-9))));
  for (const k of [1, 2, 5, 10]) if (k * p >= raw) return Math.max(k * p, 1);
  return 10 * p;
}

// The ruler: rows (or milliseconds) at the view's scale; a drag on it
// chooses a range.
function drawRuler(tl, width) {
  const lane = el('div', 'lane axis ruler');
  lane.appendChild(el('div', 'lane-title', tl.byTime ? 'ms' : 'row'));
  const track = el('div', 'track');
  const full = tl.byTime ? tl.tEnd : tl.lines;
  const lo = tl.view.a * full + (tl.byTime ? 0 : 1), hi = tl.view.b * full + (tl.byTime ? 0 : 1);
  const step = niceStep(hi - lo, Math.max(Math.floor(width / 110), 2));
  for (let v = Math.ceil(lo / step) * step; v <= hi; v += step) {
    const x = (v - lo) / (hi - lo);
    const tick = el('span', 'tick', fmt(v));
    tick.style.left = (x * 100) + '%';
    track.appendChild(tick);
  }
  lane.appendChild(track);
  track.addEventListener('mousedown', function (ev) { startRange(tl, track, ev); });
  if (tl.range) drawRange(tl, track, width);
  return lane;
}

// The range's shade on the ruler and its words beside the timeline's head.
function drawRange(tl, track, width) {
  const r = tl.range;
  const a = tl.pos(r.from, rowTime(r.from)), b = tl.pos(r.to + 1, rowTime(r.to));
  const shade = el('div', 'ruler-range');
  shade.style.left = Math.max(a, 0) * width + 'px';
  shade.style.width = Math.max((Math.min(b, 1) - Math.max(a, 0)) * width, 1) + 'px';
  track.appendChild(shade);
}

function rangeWords(tl, r) {
  const c = countRange(tree.rows, tl.flame, r.from, r.to);
  const ms = rowTime(r.to) - rowTime(r.from);
  return 'rows ' + fmt(r.from) + '\u2013' + fmt(r.to) + ' \u00b7 ' + fmt(ms) + ' ms' + (run.clock === 'real' ? '' : ' (virtual clock)') +
    ' \u00b7 ' + countWords(c.messages, 'message', 'messages', 6) + ' \u00b7 ' + countWords(c.calls, 'call', 'calls', 6);
}

// The row at client X on a track.
function rowAtX(tl, track, clientX) {
  const box = track.getBoundingClientRect();
  const p = viewAt(tl, Math.min(Math.max((clientX - box.left) / Math.max(box.width, 1), 0), 1));
  if (!tl.byTime) return Math.min(Math.max(Math.round(p * tl.lines) + 1, 1), tl.lines);
  const t = p * tl.tEnd;   // the first row at or after that moment
  let lo = 1, hi = tl.lines;
  while (lo < hi) { const mid = (lo + hi) >> 1; if (rowTime(mid) < t) lo = mid + 1; else hi = mid; }
  return lo;
}

function startRange(tl, track, ev) {
  ev.preventDefault();
  const from = rowAtX(tl, track, ev.clientX);
  const move = function (e) {
    const to = rowAtX(tl, track, e.clientX);
    tl.range = { from: Math.min(from, to), to: Math.max(from, to) };
    showRange(tl);
  };
  const up = function (e) {
    document.removeEventListener('mousemove', move);
    document.removeEventListener('mouseup', up);
    move(e);
    tl.redraw();
  };
  document.addEventListener('mousemove', move);
  document.addEventListener('mouseup', up);
}

function showRange(tl) {
  const out = document.getElementById('range-info');
  out.textContent = tl.range ? rangeWords(tl, tl.range) : '';
  out.hidden = !tl.range;
  if (tl.onRange) tl.onRange(tl.range);
}

// Wheel, pinch, drag and keys on the timeline.
function wireZoom(tl) {
  const box = tl.box;
  const trackX = function (clientX) {
    const t = box.querySelector('.track');
    const r = t ? t.getBoundingClientRect() : box.getBoundingClientRect();
    return Math.min(Math.max((clientX - r.left) / Math.max(r.width, 1), 0), 1);
  };
  box.addEventListener('wheel', function (ev) {
    ev.preventDefault();
    if (Math.abs(ev.deltaX) > Math.abs(ev.deltaY)) { panBy(tl, ev.deltaX / 500); return; }
    // a pinch comes as a wheel with ctrlKey, in smaller steps
    zoomAbout(tl, trackX(ev.clientX), Math.exp(ev.deltaY * (ev.ctrlKey ? 0.01 : 0.002)));
  }, { passive: false });
  let drag = null;
  box.addEventListener('mousedown', function (ev) {
    if (ev.button !== 0 || ev.target.closest('.ruler')) return;
    drag = { x: ev.clientX, view: tl.view, moved: false };
  });
  document.addEventListener('mousemove', function (ev) {
    if (!drag) return;
    const dx = ev.clientX - drag.x;
    if (Math.abs(dx) > 3) drag.moved = true;
    if (!drag.moved) return;
    const t = box.querySelector('.track');
    const w = t ? t.getBoundingClientRect().width : box.clientWidth;
    const span = drag.view.b - drag.view.a;
    setView(tl, drag.view.a - dx / w * span, drag.view.b - dx / w * span);
  });
  document.addEventListener('mouseup', function () {
    // a drag that moved is a pan, not a click on what it started on
    if (drag && drag.moved) box.addEventListener('click', function (e) { e.stopPropagation(); }, { capture: true, once: true });
    drag = null;
  });
  document.addEventListener('keydown', function (ev) {
    if (ev.target.closest && ev.target.closest('input, textarea, select')) return;
    if (ev.ctrlKey || ev.metaKey || ev.altKey) return;
    const k = ev.key;
    if (k === '+' || k === '=') zoomAbout(tl, 0.5, 1 / ZOOM_STEP);
    else if (k === '-' || k === '_') zoomAbout(tl, 0.5, ZOOM_STEP);
    else if (k === '0') setView(tl, 0, 1);
    else if (k === 'ArrowLeft') panBy(tl, -PAN_STEP);
    else if (k === 'ArrowRight') panBy(tl, PAN_STEP);
    else return;
    ev.preventDefault();
  });
}
