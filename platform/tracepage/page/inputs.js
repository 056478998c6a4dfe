// inputs.js: what the driver handed the core (run.inputs), as marks of the
// timeline's input lane with what each became, and the cause a repaint's
// sentence names.

const INPUT_WORDS = {
  expose: 'exposure', mouse: 'mouse', move: 'move', size: 'resize', minimize: 'minimise',
  restore: 'restore', close: 'close request', destroyed: 'window destroyed elsewhere', clipboard: 'new clipboard owner',
  key: 'key', focus: 'focus', follow: 'clipboard followed',
};

const MOUSE_WORDS = {
  WM_LBUTTONDOWN: 'button down', WM_MOUSEMOVE: 'mouse move', WM_LBUTTONUP: 'button up',
  WM_RBUTTONDOWN: 'right button down', WM_RBUTTONUP: 'right button up',
  WM_MBUTTONDOWN: 'middle button down', WM_MBUTTONUP: 'middle button up',
};

// The inputs as marks ("input" kind), in order of their rows.
function inputMarks(inputs) {
  return (Array.isArray(inputs) ? inputs : []).filter(function (i) { return i && typeof i === 'object'; }).map(function (i) {
    return { kind: 'input', row: num(i.row), t: num(i.t), d: 0, input: i };
  });
}

function inputValues(i) { return (Array.isArray(i.v) ? i.v : []).map(num); }

// "resize to 700 × 500", "exposure of 0, 0 to 640, 480"
function inputWhat(i) {
  const v = inputValues(i), word = INPUT_WORDS[str(i.kind)] || str(i.kind);
  switch (str(i.kind)) {
    case 'expose': return v.length === 4 ? word + ' of ' + v[0] + ', ' + v[1] + ' to ' + v[2] + ', ' + v[3] : word + ' of the whole client area';
    case 'mouse': return (MOUSE_WORDS[str(i.msg)] || word) + ' at ' + v[0] + ', ' + v[1];
    case 'move': return 'move to ' + v[0] + ', ' + v[1];
    case 'size': return word + ' to ' + v[0] + ' \u00d7 ' + v[1];
    case 'key': return 'key ' + (/DOWN$/.test(str(i.msg)) ? 'down' : 'up') + ' (virtual-key 0x' + v[0].toString(16).toUpperCase().padStart(2, '0') + ')';
    case 'focus': return v[0] ? 'focus in' : 'focus out';
    default: return word;
  }
}

function inputLabel(m) {
  const i = m.input, v = inputValues(i);
  if (i.kind === 'size') return 'resize ' + v[0] + '\u00d7' + v[1];
  if (i.kind === 'focus') return v[0] ? 'focus in' : 'focus out';
  if (i.kind === 'mouse') return (MOUSE_WORDS[str(i.msg)] || 'mouse').replace(/^(left )?(button )?/, '').replace('mouse move', 'move');
  return INPUT_WORDS[str(i.kind)] || str(i.kind);
}

// What an input became: the message it queued, or what happened instead.
function inputBecame(i) {
  if (i.msg) return 'queued ' + str(i.msg) + (i.msg === 'WM_SYSCOMMAND' ? ' ' + syscommandName(num(i.wParam)) : '') + (i.none ? ', ' + str(i.none) : '');
  return 'no message: ' + (str(i.none) || 'nothing happened');
}

function syscommandName(sc) {
  return { 0xF060: 'SC_CLOSE', 0xF020: 'SC_MINIMIZE', 0xF120: 'SC_RESTORE', 0xF000: 'SC_SIZE', 0xF010: 'SC_MOVE', 0xF030: 'SC_MAXIMIZE' }[sc] || hexWord(sc);
}

function hexWord(v) { return '0x' + (v >>> 0).toString(16).toUpperCase().padStart(4, '0'); }

function describeInput(m) {
  const i = m.input;
  const w = i.hwnd ? ' (window ' + num(i.hwnd) + ')' : '';
  return 'Input: ' + inputWhat(i) + w + ', ' + inputBecame(i) + ' (before row ' + fmt(num(m.row)) + ').';
}

// The input that made a repaint: the last exposure, resize or restore of
// its window before it, with nothing painted of that window between.
function repaintCause(m) {
  let cause = null;
  for (const i of run.inputs) {
    if (num(i.row) > num(m.row)) break;
    if (['expose', 'size', 'restore', 'follow'].indexOf(str(i.kind)) >= 0 && (!m.hwnd || num(i.hwnd) === num(m.hwnd))) cause = i;
  }
  if (!cause) return '';
  for (const p of run.marks)
    if ((p.kind === 'paint' || p.kind === 'repaint') && num(p.row) > num(cause.row) && num(p.row) < num(m.row) && num(p.hwnd) === num(m.hwnd)) return '';
  // --follow-clipboard: the cause is the change, with its new owner
  const what = str(cause.kind) === 'follow' ? str(cause.none) : 'the ' + inputWhat(cause);
  return ', after ' + what + ' (before row ' + fmt(num(cause.row)) + ')';
}
