// SPDX-License-Identifier: MIT
// The whole exercise in a second engine: the page opened from its own file in Debian's Firefox,
// driven through WebDriver BiDi, against the native program played with the same keys: the same
// text, the same pixels, the same exit code, nothing fetched and no uncaught error in the page;
// the protocol saved at the end is the native one for the same keys.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { LaunchFirefox } from './browser.mjs';
import { ExpectCheckpoint, ExpectSameProtocol, NativeSession, RemoveTemporaryFolders, Sleep,
         TemporaryFolder, Type, kStepTimeout, kWholeSession } from './session.mjs';

const page_file = process.env.GRATING_WEB_PAGE;
const driver_folder = process.env.GRATING_DRIVER_FOLDER;

let browser;

before(async () => {
  assert.ok(page_file && process.env.GRATING_REFERENCE_SESSION && driver_folder,
            'GRATING_WEB_PAGE, GRATING_REFERENCE_SESSION and GRATING_DRIVER_FOLDER are set by ctest');
  browser = await LaunchFirefox();
});

after(async () => {
  await browser?.close();
  RemoveTemporaryFolders();
});

// Presses a key as the session names it: Control+X holds Ctrl over the key X; button:KEY clicks
// the page's button for KEY, which must be one of those the stage shows.
async function Press(page, key) {
  const control = /^Control\+([A-Z])$/.exec(key);
  if (key.startsWith('button:')) {
    await page.click(`button[data-key="${key.slice(7)}"]:not([hidden])`);
  } else if (control) {
    await page.keyboard.down('Control');
    await page.keyboard.press(`Key${control[1]}`);
    await page.keyboard.up('Control');
  } else {
    await page.keyboard.press(key);
  }
}

// The whole exercise by the keyboard, and again with the page's buttons wherever the stage
// offers one: Дальше at a picture, Продолжить and Выйти (Q) at the questions, Ввод at a line.
const kButtonSession = [
  [...Type('x'), 'button:Enter'],        // refused
  ['button:Enter'],                      // Продолжить: any key
  [...Type('0.3'), 'button:Enter'],      // the overview
  ['button:Enter'],                      // Дальше
  [...Type('4'), 'button:Enter'],
  ['button:Enter'],                      // the green filter's picture
  ['button:Enter'],                      // Продолжить: another filter
  [...Type('6'), 'Enter'],
  ['button:Enter'],
  ['button:q'],                          // Выйти (Q): the calculator
  [...Type('1'), 'button:Enter', ...Type('0.0329'), 'button:Enter'],
  ['button:q'],
];
const NativeKey = (key) => (key.startsWith('button:') ? key.slice(7) : key);

// The one file the browser has saved into `folder`, once it is whole (Firefox puts an empty
// file in its place and writes a .part file, then moves that onto it; a protocol ends with a
// line end): its name and bytes.
async function SavedFile(folder) {
  const deadline = Date.now() + kStepTimeout;
  for (;;) {
    const names = readdirSync(folder);
    if (names.length === 1 && !names[0].endsWith('.part')) {
      const bytes = readFileSync(join(folder, names[0]));
      if (bytes.length > 0 && bytes.at(-1) === 0x0A) return { name: names[0], bytes };
    }
    assert.ok(Date.now() < deadline, `no whole file saved, only ${names.join(', ') || 'none'}`);
    await Sleep(50);
  }
}

const kStudent = 'Кузнецова "Маша" Ольга';
for (const [name, steps] of [['by the keyboard', kWholeSession], ['with the page\'s buttons', kButtonSession]]) {
  test(`a whole exercise in Firefox, from the file itself, ${name}`, { timeout: 240000 }, async () => {
    const reference = NativeSession(steps.map((keys) => keys.map(NativeKey)), driver_folder,
                                    { student: kStudent });
    assert.equal(reference.exit_code, 0);
    const downloads = TemporaryFolder();
    const context = await browser.createBrowserContext({
      downloadBehavior: { policy: 'allow', downloadPath: downloads } });
    const from = Date.now();
    const page = await context.newPage();
    const address = pathToFileURL(page_file).href;
    const requests = [];
    const errors = [];
    // The page's empty icon is in the page itself (data:), which is no fetch.
    page.on('request', (request) => {
      if (request.url() !== address && !request.url().startsWith('data:')) requests.push(request.url());
    });
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(address);
    for (let i = 0; i <= steps.length; ++i) {
      if (i > 0) for (const key of steps[i - 1]) await Press(page, key);
      await ExpectCheckpoint(page, reference.checkpoints[i],
                             i === 0 ? 'at the start' : `after ${steps[i - 1].join(' ')}`);
    }
    assert.equal(await page.evaluate(() => document.getElementById('console').dataset.exitCode), '0');
    assert.equal(await page.evaluate(() => document.getElementById('end-line').textContent),
                 'Упражнение окончено.');
    // The student types the name and saves the protocol.
    await page.type('#student', kStudent);
    await page.click('#save-protocol');
    const saved = await SavedFile(downloads);
    ExpectSameProtocol(saved, reference.protocol, {
      from, to: Date.now(), time_zone: Intl.DateTimeFormat().resolvedOptions().timeZone });
    assert.deepEqual(requests, [], 'the page fetches nothing');
    assert.deepEqual(errors, [], 'the page has no uncaught error');
    await context.close();
  });
}
