// links.js: deep links. "#row=N" opens the page at row N, "#rows=A-B" at a
// range (chosen on the ruler and fitted in the view); the selection and
// the range are kept in the address, and the link button gives it.

function parseLink(hash) {
  let m = /^#row=(\d+)$/.exec(hash);
  if (m) return { row: +m[1] };
  m = /^#rows=(\d+)-(\d+)$/.exec(hash);
  if (m) return { from: Math.min(+m[1], +m[2]), to: Math.max(+m[1], +m[2]) };
  return null;
}

function linkOf(part) { return location.href.replace(/#.*$/, '') + part; }

function keepLink(part) {
  try { history.replaceState(null, '', part); } catch (e) { /* a page without history: the button still says it */ }
  document.getElementById('link-out').value = linkOf(part);
}

function openLink() {
  const l = parseLink(location.hash);
  if (!l) return;
  const last = Math.max(num(run.lines), 1);
  if (l.row !== undefined) { tree.select(Math.min(Math.max(l.row, 1), last), true); return; }
  timeline.range = { from: Math.min(Math.max(l.from, 1), last), to: Math.min(Math.max(l.to, 1), last) };
  fitRows(timeline, timeline.range.from, timeline.range.to);
  showRange(timeline);
  tree.select(timeline.range.from, true);
}

function wireLinks() {
  const out = document.getElementById('link-out');
  // a link to another row of the page already open
  window.addEventListener('hashchange', openLink);
  document.getElementById('link').addEventListener('click', function () {
    out.hidden = !out.hidden;
    if (!out.hidden) { out.select(); if (navigator.clipboard) navigator.clipboard.writeText(out.value).catch(function () {}); }
  });
}

// The keys, every one, behind "?".
function wireKeys() {
  const help = document.getElementById('keys');
  const toggle = function () { help.hidden = !help.hidden; };
  document.getElementById('keys-button').addEventListener('click', toggle);
  document.addEventListener('keydown', function (ev) {
    if (ev.target.closest && ev.target.closest('input, textarea, select')) return;
    if (ev.key === '?') { ev.preventDefault(); toggle(); }
    if (ev.key === 'Escape') help.hidden = true;
  });
}
