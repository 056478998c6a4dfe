'use strict';
(function () {
  const run = JSON.parse(document.getElementById('run-data').textContent);
  const view = document.getElementById('view');
  const h = document.createElement('h1');
  h.textContent = run.program.name + ': ' + run.lines + ' lines';
  view.appendChild(h);
  document.body.dataset.ready = '1';
})();
