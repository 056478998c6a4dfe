// export.js: the run for other tools, made in the page from its own data
// (nothing is fetched): the Trace Event Format that --trace-json writes,
// one complete event per box of the flame chart, the page's folded runs as
// folded events. Its time is the rows' (offscreen a row is a microsecond;
// on X11 the rows' real milliseconds), so it needs no other data.

const EXPORT_CAT = { call: 'call', main: 'queued', nested: 'queued', sent: 'sent', fold: 'folded', program: 'program' };

function exportEvents(flame) {
  const real = run.clock === 'real';
  const at = function (seq) { return real ? rowTime(seq) * 1000 + seq / 1e4 : seq; };
  const events = flame.boxes.map(function (b) {
    const e = { name: b.name, cat: EXPORT_CAT[b.kind], ph: 'X', ts: at(b.seq), dur: at(b.last + 1) - at(b.seq), pid: 1, tid: 1,
      args: { line: b.seq, last: b.last } };
    if (b.kind === 'fold') {
      const f = tree.rows.rows[b.e];
      e.args.count = num(f.n);
      e.fold = { unit: f.unit, w: f.w, vals: f.vals };
    } else e.args.text = b.text;
    return e;
  });
  events.push({ name: 'process_name', ph: 'M', pid: 1, tid: 1, args: { name: str(run.program.name) } });
  return { displayTimeUnit: 'ms', traceEvents: events,
    otherData: { format: 1, program: str(run.program.name), clock: real ? 'real' : 'order', lines: num(run.lines), from: 'trace page' } };
}

function wireExport(flame) {
  document.getElementById('export').addEventListener('click', function () {
    const blob = new Blob([JSON.stringify(exportEvents(flame))], { type: 'application/json' });
    const a = el('a');
    a.href = URL.createObjectURL(blob);
    a.download = (str(run.program.name) || 'run').replace(/[^A-Za-z0-9_-]/g, '_') + '.trace.json';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(a.href); }, 10000);
  });
}
