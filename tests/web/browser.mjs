// What the page's browser tests and benchmark share: a static web server on the loopback only
// and Debian's Chromium, headless, driven by playwright-core.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { accessSync, constants } from 'node:fs';
import { delimiter, extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

const kContentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// Serves the files of `folder` on 127.0.0.1 at a free port, as any plain static server would.
// `bytes_sent` adds up the bodies served.
export async function StartServer(folder) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(folder, path);
    try {
      if (path.includes('..') || !(await stat(file)).isFile()) throw new Error('not a file');
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': kContentTypes[extname(file)] ?? 'application/octet-stream',
        'Content-Length': body.length,
        'Cache-Control': 'no-store',
      });
      response.end(body);
      server.bytes_sent += body.length;
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  server.bytes_sent = 0;
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  server.origin = `http://127.0.0.1:${server.address().port}`;
  return server;
}

// The browser: GRATING_CHROMIUM names it, else chromium on the PATH.
export function ChromiumPath() {
  if (process.env.GRATING_CHROMIUM) return process.env.GRATING_CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    const candidate = join(folder, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {}
  }
  throw new Error('chromium is not on the PATH (or set GRATING_CHROMIUM)');
}

// Headless, with nothing of its own going out to the network; playwright gives it a new empty
// profile folder.
export function LaunchBrowser() {
  return chromium.launch({
    executablePath: ChromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// A page of a new browser context (nothing cached) in which every request that is not for
// `origin` is refused and listed in `foreign_requests`.
export async function OpenPage(browser, origin) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  page.foreign_requests = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`)) return route.continue();
    page.foreign_requests.push(url);
    return route.abort();
  });
  return page;
}
