// Headless Chromium or Firefox driven through puppeteer-core, for the trace
// page's tests and bench: Debian's browsers (chromium, firefox-esr), nothing
// downloaded at run time. CHROMIUM and FIREFOX in the environment name other
// binaries; otherwise they are looked up on PATH. Each browser gets a fresh
// profile that goes with it.
import { accessSync, constants, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const ENGINES = {
  chromium: { env: 'CHROMIUM', names: ['chromium'] },
  firefox: { env: 'FIREFOX', names: ['firefox-esr', 'firefox'] },
};

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(dir || '.', name);
    try { accessSync(file, constants.X_OK); return file; } catch { /* not here */ }
  }
  return null;
}

// What is missing to run ENGINE, in words, or null when nothing is.
export function missing(engine) {
  const e = ENGINES[engine];
  if (!e) return `no engine named ${engine} (${Object.keys(ENGINES).join(', ')})`;
  try { createRequire(import.meta.url).resolve('puppeteer-core'); } catch {
    return 'the npm package puppeteer-core is not installed (scripts/install-deps.sh runs npm ci)';
  }
  if (!(process.env[e.env] || e.names.some(onPath)))
    return `${e.names.join(' or ')} not found (set ${e.env} or put it on PATH; scripts/install-deps.sh installs it)`;
  return null;
}

// A missing tool is a failure, not a skip, under CI and wherever the set-up
// script has installed the npm packages into the checkout at SOURCE (it
// leaves its stamp there); on a developer's machine without them, a skip.
export function mustHaveTools(source) {
  return Boolean(process.env.CI) || existsSync(path.join(source, 'node_modules', '.installed-lock.json'));
}

function executable(engine) {
  const e = ENGINES[engine];
  return process.env[e.env] || e.names.map(onPath).find(Boolean);
}

export class Browser {
  // The console's errors and warnings and the page's uncaught errors, since
  // the last open().
  messages = [];

  static async launch(engine, { width = 1400, height = 1000 } = {}) {
    const { default: puppeteer } = await import('puppeteer-core');
    const options = { headless: true, executablePath: executable(engine) };
    if (engine === 'firefox') options.browser = 'firefox';
    else {
      // Chromium refuses to start its sandbox as root.
      options.args = ['--disable-gpu', ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])];
      // scroll bars, as the page's readers have them (and Firefox does)
      options.ignoreDefaultArgs = ['--hide-scrollbars'];
    }
    const self = new Browser();
    self.engine = engine;
    self.browser = await puppeteer.launch(options);
    self.page = await self.browser.newPage();
    await self.page.setViewport({ width, height });
    self.page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') self.messages.push(m.text()); });
    self.page.on('pageerror', (e) => self.messages.push(String(e)));
    return self;
  }

  // Opens a page file and waits until the view has been built.
  async open(file, { timeout = 60000 } = {}) {
    this.messages = [];
    await this.page.goto(pathToFileURL(path.resolve(file)).href, { timeout });
    await this.page.waitForFunction(() => document.body && document.body.dataset.ready === '1', { timeout });
  }

  async close() { await this.browser.close(); }
}
