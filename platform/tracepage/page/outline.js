// outline.js: the region a paint was asked to draw, outlined on its
// picture, so that a partial repaint reads as partial (what lies outside the
// outline is the picture from before). The region is the paint's rcPaint,
// read from its EndPaint line; a big paint draws the whole window.

// The paint rectangle {l, t, r, b} of a frame taken at a paint's end, or null.
function paintRegion(f) {
  if (str(f.why) !== 'paint') return null;
  const rows = tree.rows, seq = num(f.row), e = rows.find(seq);
  if (e < 0) return null;
  const text = rows.text(e, rows.isFold(e) ? seq - rows.first[e] : -1);
  const m = /^EndPaint\(\d+, \{\d+, -?\d+, \{(-?\d+), (-?\d+), (-?\d+), (-?\d+)\}\}\)/.exec(text);
  return m ? { l: +m[1], t: +m[2], r: +m[3], b: +m[4] } : null;
}

// IMG inside a box of its own with the frame's region outlined on it.
function outlined(img, f) {
  const region = paintRegion(f);
  if (!region) return img;
  const box = el('span', 'pic');
  box.appendChild(img);
  const line = el('span', 'invalid');
  line.setAttribute('title', 'the region this paint was asked to draw: ' + region.l + ', ' + region.t + ' to ' + region.r + ', ' + region.b);
  box.appendChild(line);
  const place = function () {
    const w = img.naturalWidth, h = img.naturalHeight;
    if (!w || !h) return;
    line.style.left = (region.l / w * 100) + '%';
    line.style.top = (region.t / h * 100) + '%';
    line.style.width = (Math.max(region.r - region.l, 0) / w * 100) + '%';
    line.style.height = (Math.max(region.b - region.t, 0) / h * 100) + '%';
    box.classList.toggle('partial', region.l > 0 || region.t > 0 || region.r < w || region.b < h);
  };
  if (img.complete) place(); else img.addEventListener('load', place);
  return box;
}

function wireOutline() {
  const toggle = document.getElementById('outline-toggle');
  toggle.addEventListener('change', function () { document.body.classList.toggle('no-outline', !toggle.checked); });
}
