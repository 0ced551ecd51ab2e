// SPDX-License-Identifier: MIT
// What the page's browser tests and benchmark share: a static web server on the loopback only,
// Debian's Chromium, headless, driven by playwright-core, and Debian's Firefox driven by
// puppeteer-core over WebDriver BiDi. The node modules lie in the build folder
// (GRATING_NODE_MODULES, else build/web-tests/node_modules of this checkout).
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { delimiter, dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const kModules = process.env.GRATING_NODE_MODULES ??
  join(dirname(fileURLToPath(import.meta.url)), '../../build/web-tests/node_modules');
const Module = (name) => createRequire(join(kModules, 'index.js'))(name);

const kContentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
};

// Serves the files of `folder` on 127.0.0.1 at a free port, as any plain static server would;
// with `plain_scripts`, as a careless one does: scripts as text/plain, and nosniff. `paths` lists
// what was asked for.
export async function StartServer(folder, { plain_scripts = false } = {}) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    server.paths.push(path);
    const file = join(folder, path);
    try {
      if (path.includes('..') || !(await stat(file)).isFile()) throw new Error('not a file');
      const body = await readFile(file);
      const type = plain_scripts && extname(file) === '.js' ? 'text/plain'
        : kContentTypes[extname(file)] ?? 'application/octet-stream';
      response.writeHead(200, {
        'Content-Type': type,
        'Content-Length': body.length,
        'Cache-Control': 'no-store',
        ...(plain_scripts ? { 'X-Content-Type-Options': 'nosniff' } : {}),
      });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  server.paths = [];
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  server.origin = `http://127.0.0.1:${server.address().port}`;
  return server;
}

// A program on the PATH, or the one `variable` names.
function ProgramPath(names, variable) {
  if (process.env[variable]) return process.env[variable];
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of names) {
      const candidate = join(folder, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error(`${names.join(' or ')} is not on the PATH (or set ${variable})`);
}

export const ChromiumPath = () => ProgramPath(['chromium'], 'GRATING_CHROMIUM');
export const FirefoxPath = () => ProgramPath(['firefox-esr', 'firefox'], 'GRATING_FIREFOX');

// Headless, with nothing of its own going out to the network; playwright gives it a new empty
// profile folder (and leaves out the sandbox, which needs a user other than root).
export function LaunchBrowser() {
  return Module('playwright-core').chromium.launch({
    executablePath: ChromiumPath(),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// A page of a new browser context (nothing cached). Every request but the page's own navigation
// (and what the page holds itself, data:) is listed in `requests`, and refused unless its address begins with `allowed` (a server's
// origin and a slash, or the page's own file:// address); every uncaught error of the page is
// listed in `errors`.
export async function OpenPage(browser, allowed, context_options = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 },
                                             ...context_options });
  const page = await context.newPage();
  page.requests = [];
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  page.on('request', (request) => {
    if (request.isNavigationRequest() && request.frame() === page.mainFrame()) return;
    if (request.url().startsWith('data:')) return;
    page.requests.push(request.url());
  });
  await context.route('**/*', (route) => {
    const url = route.request().url();
    return url.startsWith(allowed) ? route.continue() : route.abort();
  });
  return page;
}

// Debian's Firefox, headless, in a new empty profile folder, with nothing of its own going out
// to the network. `close` also removes the profile.
export async function LaunchFirefox() {
  const profile = mkdtempSync(join(tmpdir(), 'grating-firefox-'));
  const browser = await Module('puppeteer-core').launch({
    browser: 'firefox',
    executablePath: FirefoxPath(),
    headless: true,
    userDataDir: profile,
    extraPrefsFirefox: {
      'network.proxy.type': 0,
      'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false,
      'app.update.enabled': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'toolkit.telemetry.enabled': false,
    },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}
