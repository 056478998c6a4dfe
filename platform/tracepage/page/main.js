// main.js: reads the run's data from the #run-data element once and builds
// the header, the tree, the summary, the pictures and the timeline from it,
// and wires them to each other.

// Set by main() before any part reads them.
let run, words, tree, timeline;

function readRun() {
  const data = JSON.parse(document.getElementById('run-data').textContent);
  data.program = data.program || {};
  for (const k of ['rows', 'marks', 'frames', 'script', 'inputs']) if (!Array.isArray(data[k])) data[k] = [];
  data.marks = data.marks.filter(function (m) { return m && typeof m === 'object'; });
  data.frames = data.frames.filter(function (f) { return f && typeof f === 'object'; });
  data.inputs = data.inputs.filter(function (i) { return i && typeof i === 'object'; });
  return data;
}

function drawHeader() {
  const p = run.program;
  document.title = str(p.name) + ' \u2014 trace page';
  document.getElementById('program').textContent = str(p.name);
  document.getElementById('description').textContent = str(p.description);
  const facts = [run.complete === false ? 'the run so far, written while it went on' : '', str(run.driver),
    run.clock === 'real' ? 'real time' : 'virtual clock', fmt(num(run.lines)) + ' trace lines', fmt(run.rows.length) + ' rows after folding'];
  document.getElementById('facts').textContent = facts.filter(Boolean).join(' \u00b7 ');
  const script = document.getElementById('script');
  for (const s of run.script) {
    const li = el('li');
    li.appendChild(el('span', 'seq', num(s.line)));
    li.appendChild(document.createTextNode(str(s.text)));
    script.appendChild(li);
  }
  document.getElementById('script-box').hidden = !run.script.length;
}

// The legend names only what this run's timeline shows.
function drawLegend() {
  const has = {
    paint: run.marks.some(function (m) { return m.kind === 'paint' || m.kind === 'repaint'; }),
    big: run.marks.some(function (m) { return m.kind === 'paint' && m.big; }),
    stopped: run.marks.some(function (m) { return m.kind === 'paint' && m.ended === 'stopped'; }),
    nested: run.marks.some(function (m) { return m.kind === 'mouse' && m.nested; }),
    main: run.marks.some(function (m) { return m.kind === 'mouse' && !m.nested; }),
  };
  for (const key of document.querySelectorAll('#legend .key'))
    if (key.classList[1] in has) key.hidden = !has[key.classList[1]];
}

function drawSummary(marks) {
  const list = document.getElementById('summary');
  for (const it of summaryItems(marks)) {
    const li = el('li', kindClass(it.kind));
    const a = el('button', 'link', it.text);
    a.setAttribute('data-row', String(it.row));
    a.addEventListener('click', function () { tree.select(it.row, true); });
    li.appendChild(a);
    list.appendChild(li);
  }
}

function main() {
  run = readRun();
  words = WORDING[str(run.program.name)] || PLAIN_WORDING;
  drawHeader();
  tree = new Tree(new Rows(run.rows), document.getElementById('tree'));
  tree.crumbBox = document.getElementById('breadcrumb');
  const marks = run.marks.concat(inputMarks(run.inputs)).sort(function (a, b) { return num(a.row) - num(b.row); });
  drawSummary(marks);
  drawPictures(document.getElementById('pictures'));
  // the timeline last, laid out for the width the rest of the page leaves it
  timeline = new Timeline(document.getElementById('timeline'), marks, run.frames);
  timeline.onPick = function (seq) { tree.select(seq, true); };
  timeline.onRange = function (r) { if (r) keepLink('#rows=' + r.from + '-' + r.to); };
  tree.onSelect = function (seq) {
    timeline.setCursor(seq);
    keepLink('#row=' + seq);
    const p = inPaint(seq);
    document.getElementById('selected').textContent = 'row ' + fmt(seq) +
      (p ? ' \u00b7 inside the ' + paintKind(p.paint) + whereInPaint(p) : '');
  };
  const axis = document.getElementById('axis');
  axis.hidden = run.clock !== 'real';
  axis.addEventListener('change', function () { timeline.byTime = axis.querySelector('input:checked').value === 'time'; timeline.draw(); });
  timeline.draw();
  drawLegend();
  wireSearch();
  wireFind();
  wireZoom(timeline);
  wireLinks();
  wireKeys();
  wireExport(timeline.flame);
  wireOutline();
  document.getElementById('counts-box').addEventListener('toggle', function (ev) {
    if (ev.target.open && !ev.target.dataset.drawn) { ev.target.dataset.drawn = '1'; drawCounts(document.getElementById('counts'), tree.rows, timeline.flame); }
  });
  openLink();
  const large = document.getElementById('large');
  large.addEventListener('click', function () { large.hidden = true; });
  document.addEventListener('keydown', function (ev) { if (ev.key === 'Escape') large.hidden = true; });
  // On paper: the timeline laid out again for its width, the tree's open rows all there.
  const forPrint = function (on) {
    if (on) tree.printInto(document.getElementById('tree-print')); else document.getElementById('tree-print').replaceChildren();
    timeline.draw();
  };
  window.addEventListener('beforeprint', function () { forPrint(true); });
  window.addEventListener('afterprint', function () { forPrint(false); });
  window.matchMedia('print').addEventListener('change', function (ev) { forPrint(ev.matches); });
  performance.mark('first-view');
  document.body.setAttribute('data-ready', '1');
}

main();
