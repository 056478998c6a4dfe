// rows.js: the run's rows, plain rows and folded runs, read by entry and by
// line within a folded run.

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
// Lines of operation NAME from SEQ FROM up to TO (exclusive), at DEPTH
// only when it is given: the progress of a paint at a given moment.
Rows.prototype.countCalls = function (name, from, to, depth) {
  let count = 0;
  const any = depth === undefined;
  for (let e = Math.max(this.find(from), 0); e < this.rows.length && this.first[e] < to; e++) {
    const r = this.rows[e];
    if (Array.isArray(r)) { if (this.first[e] >= from && nameOf(str(r[2])) === name && (any || num(r[1]) === depth)) count++; continue; }
    const s = foldShape(r), base = this.first[e];
    const lo = Math.max(from - base, 0), hi = Math.min(to - base, foldLines(r));
    s.lines.forEach(function (l, k) {
      // repetitions whose line k lies in [lo, hi)
      if (l.name === name && (any || num(r.d) + l.rel === depth) && hi > k)
        count += Math.max(Math.ceil((hi - k) / s.per) - Math.ceil(Math.max(lo - k, 0) / s.per), 0);
    });
  }
  return count;
};
