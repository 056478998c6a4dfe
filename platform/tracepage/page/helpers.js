// helpers.js: the small helpers every part of the view uses: elements made
// with text nodes only, numbers and strings read from run data that may be
// anything, and what a trace line is about.

const PNG_PREFIX = 'data:image/png;base64,';
const HWND_FIRST = new Set(['BeginPaint', 'EndPaint', 'GetDC', 'ReleaseDC', 'SetWindowText',
  'GetWindowText', 'ShowWindow', 'UpdateWindow', 'DestroyWindow', 'MoveWindow', 'InvalidateRect',
  'ValidateRect', 'GetClientRect', 'DefWindowProc', 'OpenClipboard', 'PostMessage', 'SendMessage',
  'SetClipboardViewer', 'ChangeClipboardChain', 'CloseWindow', 'IsIconic']);

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = String(text);
  return e;
}
function fmt(n) { return Number(n).toLocaleString('en-US'); }
function str(v) { return typeof v === 'string' ? v : (v === undefined || v === null ? '' : String(v)); }
function num(v) { return typeof v === 'number' && isFinite(v) ? v : 0; }
// A mark's kind as a class name: only the contract's plain words.
function kindClass(k) { return 'kind-' + (/^[a-z]{1,16}$/.test(str(k)) ? k : 'other'); }

// An image source from run data, or null when it is not a PNG data URL.
function safePng(src) {
  if (typeof src !== 'string' || !src.startsWith(PNG_PREFIX)) return null;
  return /^[A-Za-z0-9+/=]*$/.test(src.slice(PNG_PREFIX.length)) ? src : null;
}

// The operation or message name a trace line starts with, or ''.
function nameOf(text) {
  const m = /^(?:> )?([A-Za-z_][A-Za-z0-9_]*|0x[0-9A-Fa-f]+)\(/.exec(text);
  return m ? m[1] : '';
}

// The window a trace line is about, or null: a message's hwnd, a message
// record's, or the first argument of an operation that takes a window first.
function hwndOf(text) {
  let m = /^> [A-Za-z0-9_]+\((\d+),/.exec(text);
  if (m) return +m[1];
  m = /^(?:TranslateMessage|DispatchMessage)\(\{(\d+),/.exec(text);
  if (m) return +m[1];
  m = /^([A-Za-z]+)\((\d+)[,)]/.exec(text);
  if (m && HWND_FIRST.has(m[1])) return +m[2];
  return null;
}
