// pictures.js: the run's screenshot and frames, and the large view of one.

function showLarge(f) {
  const src = safePng(f.png);
  const box = document.getElementById('large');
  box.replaceChildren();
  if (src) { const img = el('img'); img.src = src; img.setAttribute('alt', frameCaption(f)); box.appendChild(img); }
  box.appendChild(el('p', null, frameCaption(f)));
  box.hidden = false;
}

function drawPictures(box) {
  const shot = safePng(run.screenshot);
  if (shot) {
    const fig = el('figure', 'screenshot');
    const img = el('img'); img.src = shot; img.setAttribute('alt', 'the screenshot of the run');
    fig.appendChild(img);
    fig.appendChild(el('figcaption', null, 'The screenshot of the run'));
    box.appendChild(fig);
  }
  run.frames.forEach(function (f) {
    const src = safePng(f.png);
    if (!src) return;
    const fig = el('figure', 'frame');
    const img = el('img'); img.src = src; img.setAttribute('alt', frameCaption(f));
    fig.appendChild(img);
    fig.appendChild(el('figcaption', null, frameCaption(f)));
    fig.addEventListener('click', function () { showLarge(f); tree.select(num(f.row), true); });
    box.appendChild(fig);
  });
  if (!box.children.length) box.appendChild(el('p', 'none', 'No pictures in this run.'));
}
