// literals.js: text in the trace's C literals read as the program's
// Windows-1252, as the timeline shows captions and names: "Piirret\xe4\xe4n"
// is shown "Piirretään". Control bytes keep their escapes (they have no
// face), and the line as the trace wrote it is kept for the hover.

// Windows-1252's 0x80..0x9F; null for the five it leaves undefined.
const CP1252_HIGH = [0x20AC, null, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, null,
  0x017D, null, null, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, null, 0x017E, 0x0178];

function cp1252Char(b) {
  if (b < 0x80 || b >= 0xA0) return String.fromCharCode(b);
  const c = CP1252_HIGH[b - 0x80];
  return c === null ? '\ufffd' : String.fromCharCode(c);
}

// TEXT with each \xHH of a byte from 0x80 inside quotes as its character.
function decodeLiterals(text) {
  if (text.indexOf('\\x') < 0) return text;
  let out = '', quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"') { quoted = !quoted; out += c; continue; }
    if (c !== '\\' || !quoted) { out += c; continue; }
    const m = /^x([0-9a-f]{2})/.exec(text.slice(i + 1, i + 4));
    if (m && parseInt(m[1], 16) >= 0x80) { out += cp1252Char(parseInt(m[1], 16)); i += 3; continue; }
    out += c + text[i + 1];   // another escape, kept as it is
    i++;
  }
  return out;
}
