// search.js: the search over every line, folded runs included, and the
// tree's filter by name and window.

const SHOWN_HITS = 500;        // search results listed (all are counted)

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
