// words.js: the sentences' words: what the view says about each mark, in
// the program's own terms, and the summary's lines.

// Words that depend on the program: what one unit of a paint is.
// POLL: a program that polls its queue once before each unit of a drawing
// (its paints have a progress: the units drawn, counted from the drawing
// calls, and the polls beside them); DRAW: the call each unit begins with;
// DREW: what a paint of a program that does not poll did.
const WORDING = {
  ormend2: { unit: 'triangle', units: 'triangles', poll: 'PeekMessage', draw: 'MoveTo', drew: '' },
  tavik:   { unit: 'format',   units: 'formats',   poll: null,          draw: null,     drew: 'drew the listing', hex: true },
};
const PLAIN_WORDING = { unit: 'unit', units: 'units', poll: null, draw: null, drew: 'ran' };

const SHOWN_FORMATS = 12;      // formats a repaint's sentence names

// A format as "NUMBER NAME", its number as the program draws it: tavik in
// hex (lower case, no leading zeros), with the decimal beside where the two differ.
function formatShown(f) {
  f = str(f);
  const m = /^(\d+)(.*)$/.exec(f);
  if (!words.hex || !m) return f;
  const hex = (+m[1]).toString(16);
  return (hex === m[1] ? hex : hex + ' (' + m[1] + ')') + m[2];
}

function paintKind(m) { return m.big ? 'big paint' : 'paint'; }

// A paint with no polls drew nothing of the figure: it only validated.
function drewNothing(m) { return Boolean(words.poll) && m.polls === 0; }

function progress(m) {
  if (!words.poll || m.units === undefined || m.units === null || drewNothing(m)) return '';
  return fmt(m.units) + (m.of ? ' of ' + fmt(m.of) : '') + ' ' + (m.units === 1 && !m.of ? words.unit : words.units);
}

// A stop is at a poll: the paint's poll that found the message, counted
// within the paint (the script's "at PeekMessage N" counts over the run).
function ending(m) {
  if (!words.poll) return words.drew;
  if (drewNothing(m)) return 'drew nothing';
  if (m.ended === 'stopped')
    return 'stopped by ' + (str(m.by) || 'a message') + (m.at !== undefined && m.at !== null ? ' at poll ' + fmt(m.at) : '');
  if (m.ended === 'open') return 'still going';
  return m.ended === 'end' ? 'to its end' : '';
}

// The paint a mark at SEQ happened inside, the units it had drawn by then
// (its calls of words.draw at its own depth, not those of the handlers
// nested in it) and the polls it had made, the one that took the mark's
// message included.
function inPaint(seq) {
  let found = null;
  for (const p of run.marks) if (p.kind === 'paint' && num(p.row) <= seq && num(p.end) >= seq) found = p;
  if (!found) return null;
  const rows = tree.rows, from = num(found.row);
  return { paint: found, drawn: words.draw ? rows.countCalls(words.draw, from, seq, num(found.d)) : null,
    polls: words.poll ? rows.countCalls(words.poll, from, seq) : null };
}

// ", after 3,999 of its triangles, at its poll 4,000", or "".
function whereInPaint(p) {
  if (p.drawn === null) return '';
  return ', after ' + fmt(p.drawn) + ' of its ' + words.units + (p.polls ? ', at its poll ' + fmt(p.polls) : '');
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
    case 'input': return inputLabel(m);
    default: return str(m.kind);
  }
}

// One sentence a person reads about a mark.
function describe(m) {
  const row = ' (row ' + fmt(num(m.row)) + ')';
  switch (m.kind) {
    case 'paint': {
      const level = levelAt(num(m.row)), cause = repaintCause(m);
      const how = (m.big ? 'The big paint' + row + ', through a window DC that the WM_PAINT handler takes after its EndPaint'
        : 'A paint (WM_PAINT, BeginPaint)' + (level ? ', ' + level : '') + row) + cause + (m.big || level || cause ? ',' : '');
      if (drewNothing(m)) return how + ' drew nothing: BeginPaint and EndPaint only validated the window.';
      if (!words.poll) return how + ' ' + words.drew + '.';
      // the stop said at its own row
      const stopRow = typeof m.stop === 'number' ? ' (row ' + fmt(m.stop) + ')' : '';
      const parts = [progress(m) ? 'drew ' + progress(m) : '', m.ended === 'stopped' ? 'was ' + ending(m) + stopRow : m.ended === 'end' ? 'went to its end' :
        m.ended === 'open' ? 'was still going when this page was written' : ''];
      return how + ' ' + (parts.filter(Boolean).join(' and ') || 'ran') + '.';
    }
    case 'repaint': {
      const f = Array.isArray(m.formats) ? m.formats.map(formatShown) : [];
      const named = f.slice(0, SHOWN_FORMATS).join(', ') + (f.length > SHOWN_FORMATS ? ' and ' + fmt(f.length - SHOWN_FORMATS) + ' more' : '');
      return 'A repaint' + repaintCause(m) + ' listed ' + fmt(f.length) + ' format' + (f.length === 1 ? '' : 's') + (f.length ? ': ' + named : '') + row + '.';
    }
    case 'caption': return 'The caption became \u201c' + str(m.text) + '\u201d' + row + '.';
    case 'stopwatch': return 'The stopwatch read \u201c' + str(m.text) + '\u201d in the caption' + row + '.';
    case 'mouse': {
      const p = inPaint(num(m.row));
      let where = levelAt(num(m.row)) || (m.nested ? LEVEL_WORDS.nested : LEVEL_WORDS.main);
      if (p && m.nested) where += ', inside the ' + paintKind(p.paint) + whereInPaint(p);
      const what = { WM_LBUTTONDOWN: 'button down', WM_MOUSEMOVE: 'move', WM_LBUTTONUP: 'button up' }[m.msg] || '';
      return 'Mouse ' + what + ' (' + str(m.msg) + ') at ' + num(m.x) + ', ' + num(m.y) + ', ' + where + row + '.';
    }
    case 'minimize': return 'The window was minimised' + row + '.';
    case 'restore': return 'The window was restored' + row + '.';
    case 'close': return 'A close request reached the window' + row + '.';
    case 'quit': return 'The quit message was posted' + row + '.';
    case 'clipboard': return str(m.op) + (m.ok === false ? ' failed' : ' succeeded') + row + '.';
    case 'script': return 'Script line ' + num(m.line) + ' ran: ' + str(m.text) + row + '.';
    case 'input': return describeInput(m);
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
