// SPDX-License-Identifier: MIT
// The web page's figures, beside the bare page (bare_page.html: an emscripten page built the same
// way, one file with its WebAssembly in it, that only prints the prompt), in one run of headless
// Chromium with both pages opened from their files:
//   - cold load to the prompt: a new browser context each time, nothing cached;
//   - the page's size, before and after gzip;
//   - the first picture after Enter: from the key's event to the canvas holding the picture;
//   - keys typed at the prompt and over a picture (10,000 each, in the page);
//   - the CPU used while the page waits for a key (at the prompt, over a picture): the time the
//     page's own tasks ran, and the processor time of the whole browser.
//   node bench/web/page_bench.mjs <folder of grating.html> [runs]
// The bare page is looked for in the build subfolder of that folder (build-web/build), else beside
// the page.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { LaunchBrowser, OpenPage } from '../../tests/web/browser.mjs';

const folder = resolve(process.argv[2] ?? 'build-web');
const runs = Number(process.argv[3] ?? 10);
const kPrompt = 'Введите фокусное расстояние линзы';
const kWaitSeconds = 3;
const kKeys = 10000;
const pages = {
  'grating.html': join(folder, 'grating.html'),
  'bare_page.html': [join(folder, 'build', 'bare_page.html'), join(folder, 'bare_page.html')]
    .find((path) => existsSync(path)),
};

// Notes in the page when the prompt first shows, when Enter is pressed and when the canvas
// first gets a picture, in milliseconds from the start of the navigation.
function Instrument(prompt) {
  window.bench = {};
  new MutationObserver((_, observer) => {
    if (document.getElementById('console')?.textContent.includes(prompt)) {
      window.bench.prompt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
  addEventListener('keydown', (event) => {
    if (event.key === 'Enter') window.bench.enter ??= event.timeStamp;
  }, { capture: true });
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    window.bench.picture ??= performance.now();
  };
}

function Median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Processor time (user and system, in ms) of every process below this one: the browser and all
// its processes.
function BrowserCpuMs() {
  const ticks_per_ms = 100 / 1000;  // USER_HZ
  const children = new Map();
  const times = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const pid = Number(entry);
      const parent = Number(fields[1]);
      times.set(pid, Number(fields[11]) + Number(fields[12]));
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(pid);
    } catch {}
  }
  let total = 0;
  const pending = [...(children.get(process.pid) ?? [])];
  while (pending.length) {
    const pid = pending.pop();
    total += times.get(pid) ?? 0;
    pending.push(...(children.get(pid) ?? []));
  }
  return total / ticks_per_ms;
}

async function ColdLoad(browser, page_name) {
  const address = pathToFileURL(pages[page_name]).href;
  const page = await OpenPage(browser, address);
  await page.addInitScript(Instrument, kPrompt);
  await page.goto(address);
  await page.waitForFunction(() => window.bench.prompt !== undefined, null, { timeout: 30000 });
  return { page, prompt: await page.evaluate(() => window.bench.prompt) };
}

// Types `count` keys into the page, alternately x and Backspace, each a keydown event handed to
// the page's handler, and gives the milliseconds they took to be handled (each runs the program
// until it waits for the next key).
function TypeKeys(count) {
  const start = performance.now();
  for (let i = 0; i < count; ++i) {
    const key = i % 2 ? 'Backspace' : 'x';
    document.dispatchEvent(new KeyboardEvent('keydown', { key, code: i % 2 ? 'Backspace' : 'KeyX',
                                                           bubbles: true, cancelable: true }));
  }
  return performance.now() - start;
}

const browser = await LaunchBrowser();
try {
  const loads = { 'bare_page.html': [], 'grating.html': [] };
  const pictures = [];
  for (let run = 0; run < runs; ++run) {
    for (const name of Object.keys(loads)) {
      const { page, prompt } = await ColdLoad(browser, name);
      loads[name].push(prompt);
      if (name === 'grating.html') {
        await page.keyboard.type('0.3');
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => window.bench.picture !== undefined, null, { timeout: 30000 });
        pictures.push(await page.evaluate(() => window.bench.picture - window.bench.enter));
      }
      await page.context().close();
    }
  }
  const bare = Median(loads['bare_page.html']);
  const grating = Median(loads['grating.html']);
  console.log(`cold load from file:// to the prompt (median of ${runs}): page ${grating.toFixed(1)} ms, ` +
              `bare page ${bare.toFixed(1)} ms, ratio ${(grating / bare).toFixed(2)} (goal at most 1.3)`);
  for (const name of Object.keys(pages)) {
    const bytes = readFileSync(pages[name]);
    const gzipped = gzipSync(bytes, { level: 9 }).length;
    console.log(`${name}: ${bytes.length} bytes (${(bytes.length / 1000).toFixed(1)} KB), ` +
                `${gzipped} gzip-compressed (${(gzipped / 1000).toFixed(1)} KB)` +
                (name === 'grating.html' ? ' (goal at most 250 KB, 100 KB compressed)' : ''));
  }
  console.log(`first picture after Enter (median of ${runs}): ${Median(pictures).toFixed(1)} ms, ` +
              `worst ${Math.max(...pictures).toFixed(1)} ms`);

  {
    const { page } = await ColdLoad(browser, 'grating.html');
    const at_prompt = await page.evaluate(TypeKeys, kKeys);
    await page.keyboard.press('Escape');
    await page.keyboard.type('0.3');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.bench.picture !== undefined, null, { timeout: 30000 });
    const over_picture = await page.evaluate(TypeKeys, kKeys);
    console.log(`${kKeys} keys typed at the prompt: ${at_prompt.toFixed(0)} ms; over the overview ` +
                `picture: ${over_picture.toFixed(0)} ms (goal well under 1 s)`);
    await page.context().close();
  }

  const waits = [['bare_page.html', 'after the prompt', []],
                 ['grating.html', 'at the prompt', []],
                 ['grating.html', 'over the overview picture', ['0', '.', '3', 'Enter']]];
  let page = null;
  for (const [name, where, keys] of waits) {
    if (keys.length === 0) {
      await page?.context().close();
      page = (await ColdLoad(browser, name)).page;
    }
    for (const key of keys) await page.keyboard.press(key);
    await page.waitForTimeout(500);
    // The page's own thread: the time its tasks ran, as the browser counts it.
    const protocol = await page.context().newCDPSession(page);
    await protocol.send('Performance.enable');
    const TaskMs = async () => 1000 * (await protocol.send('Performance.getMetrics')).metrics
      .find((metric) => metric.name === 'TaskDuration').value;
    const tasks_before = await TaskMs();
    const before = BrowserCpuMs();
    await page.waitForTimeout(kWaitSeconds * 1000);
    const used = BrowserCpuMs() - before;
    const tasks = (await TaskMs()) - tasks_before;
    console.log(`CPU while ${name} waits ${where}, over ${kWaitSeconds} s: the page's tasks ` +
                `${tasks.toFixed(1)} ms, the whole browser ${used.toFixed(0)} ms ` +
                `(${(used / kWaitSeconds / 10).toFixed(2)} % of one core)`);
  }
  await page.context().close();
} finally {
  await browser.close();
}
