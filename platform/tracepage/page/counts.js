// counts.js: messages and operations counted by name, in a range of rows
// or the whole run, folded runs included without making their lines; and
// the table of the whole run by name and level, opened from the page.

// Counts of the lines in rows [from, to] (SEQs, inclusive): messages by
// name and by how they came (flame.js), calls by name.
function countRange(rows, flame, from, to) {
  const out = { messages: new Map(), calls: new Map(), levels: new Map(), lines: Math.max(to - from + 1, 0) };
  const add = function (map, name, k) { map.set(name, (map.get(name) || 0) + k); };
  for (const b of flame.boxes) {
    if (b.seq > to) break;
    if (b.seq < from) continue;
    if (b.kind === 'fold' || b.kind === 'program') continue;
    if (b.kind === 'call') { add(out.calls, b.name, 1); continue; }
    add(out.messages, b.name, 1);
    add(out.levels, b.name + '\u0000' + b.kind, 1);
  }
  // Folded runs: each unit line's repetitions that lie in the range.
  for (let e = Math.max(rows.find(from), 0); e < rows.rows.length && rows.first[e] <= to; e++) {
    if (!rows.isFold(e)) continue;
    const f = rows.rows[e], s = foldShape(f), base = rows.first[e];
    const lo = Math.max(from - base, 0), hi = Math.min(to - base + 1, foldLines(f));
    s.lines.forEach(function (l, k) {
      const reps = Math.max(Math.ceil((hi - k) / s.per) - Math.ceil(Math.max(lo - k, 0) / s.per), 0);
      if (!reps || !l.name) return;
      if (l.literal.startsWith('> ')) add(out.messages, l.name, reps);
      else if (!l.literal.startsWith('< ') && !l.literal.startsWith('= ')) add(out.calls, l.name, reps);
    });
  }
  return out;
}

function total(map) { let n = 0; for (const v of map.values()) n += v; return n; }

// "3 messages (WM_PAINT 2, WM_MOUSEMOVE 1)", the most frequent first.
function countWords(map, one, many, shown) {
  const n = total(map);
  const parts = Array.from(map.entries()).sort(function (a, b) { return b[1] - a[1] || (a[0] < b[0] ? -1 : 1); });
  const named = parts.slice(0, shown).map(function (p) { return p[0] + ' ' + fmt(p[1]); });
  if (parts.length > shown) named.push('\u2026');
  return fmt(n) + ' ' + (n === 1 ? one : many) + (named.length ? ' (' + named.join(', ') + ')' : '');
}

// The table of the whole run: a row per name, messages by level.
function drawCounts(box, rows, flame) {
  const c = countRange(rows, flame, 1, num(run.lines));
  const table = el('table', 'counts');
  const head = el('tr');
  for (const h of ['name', 'kind', 'in all', LEVEL_WORDS.main, LEVEL_WORDS.nested, LEVEL_WORDS.sent]) head.appendChild(el('th', null, h));
  table.appendChild(head);
  const line = function (name, kind, n, levels) {
    const tr = el('tr', kind === 'message' ? 'count-message' : 'count-call');
    tr.appendChild(el('td', 'name', name));
    tr.appendChild(el('td', null, kind));
    tr.appendChild(el('td', 'n', fmt(n)));
    for (const l of levels) tr.appendChild(el('td', 'n', l === null ? '' : fmt(l)));
    table.appendChild(tr);
  };
  const byCount = function (map) { return Array.from(map.entries()).sort(function (a, b) { return b[1] - a[1] || (a[0] < b[0] ? -1 : 1); }); };
  for (const [name, n] of byCount(c.messages)) {
    const lv = function (k) { return c.levels.get(name + '\u0000' + k) || 0; };
    line(name, 'message', n, [lv('main'), lv('nested'), lv('sent')]);
  }
  for (const [name, n] of byCount(c.calls)) line(name, 'operation', n, [null, null, null]);
  box.replaceChildren(table);
  box.appendChild(el('p', 'note', 'Messages inside folded runs count in all, not by level.'));
}
