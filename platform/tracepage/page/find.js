// find.js: Find's hits on the timeline, stepped through with Enter and
// Shift+Enter ("hit 3 of 7"); a hit stepped to is selected in the tree and
// brought into the timeline's view.

let found = null;   // { query, hits, total, at }

function foundHits(query, result) {
  found = result.hits.length ? { query: query, hits: result.hits, total: result.total, at: -1 } : null;
  showStep();
  timeline.redraw();
}

// The lane of the hits, over the flame chart's width.
function drawHitsLane(tl, width) {
  const lane = el('div', 'lane lane-hits');
  lane.appendChild(el('div', 'lane-title', 'found'));
  const track = el('div', 'track');
  const taken = new Set();
  found.hits.forEach(function (h, k) {
    const x = tl.pos(h.seq, rowTime(h.seq)) * width;
    if (x < 0 || x > width) return;
    if (k !== found.at && taken.has(Math.round(x))) return;
    taken.add(Math.round(x));
    const node = el('button', 'hit-mark' + (k === found.at ? ' current' : ''));
    node.style.left = x + 'px';
    node.setAttribute('data-row', String(h.seq));
    node.setAttribute('title', 'hit ' + (k + 1) + ' of ' + found.hits.length + ': row ' + fmt(h.seq) + ': ' + h.text);
    node.addEventListener('click', function () { stepTo(k); });
    track.appendChild(node);
  });
  lane.appendChild(track);
  return lane;
}

// A step from the search box leaves the focus there, so that Enter steps on.
function stepTo(k, from) {
  if (!found) return;
  found.at = (k + found.hits.length) % found.hits.length;
  const seq = found.hits[found.at].seq;
  tree.select(seq, true);
  if (from) from.focus({ preventScroll: true });
  const p = timeline.rawPos(seq, rowTime(seq)), v = timeline.view;
  if (p < v.a || p > v.b) setView(timeline, p - (v.b - v.a) / 2, p + (v.b - v.a) / 2);
  else timeline.redraw();
  showStep();
}

function showStep() {
  const out = document.getElementById('hit-step');
  if (!found) { out.textContent = ''; return; }
  out.textContent = found.at < 0 ? 'Enter: the first hit' : 'hit ' + fmt(found.at + 1) + ' of ' + fmt(found.hits.length) +
    (found.total > found.hits.length ? ' listed (' + fmt(found.total) + ' in all)' : '');
}

// Enter again on the same query steps; Shift+Enter steps back.
function wireFind() {
  const box = document.getElementById('search');
  box.addEventListener('keydown', function (ev) {
    if (ev.key !== 'Enter' || !found || box.value !== found.query) return;
    ev.preventDefault();
    stepTo(found.at + (ev.shiftKey ? -1 : 1), box);
  });
}
