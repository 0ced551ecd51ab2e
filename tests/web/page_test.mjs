// The web page played in headless Chromium, step by step, against the native program played with
// the same keys (reference_session): at every step the page's text console and, while a picture
// is open, every pixel of its canvas are what the native program shows; the program's end gives
// the page the native exit code.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { LaunchBrowser, OpenPage, StartServer } from './browser.mjs';

const page_file = process.env.GRATING_WEB_PAGE;
const reference_program = process.env.GRATING_REFERENCE_SESSION;
const driver_folder = process.env.GRATING_DRIVER_FOLDER;
const kStepTimeout = 10000;

let server;
let browser;
const folders = [];

before(async () => {
  assert.ok(page_file && reference_program && driver_folder,
            'GRATING_WEB_PAGE, GRATING_REFERENCE_SESSION and GRATING_DRIVER_FOLDER are set by ctest');
  server = await StartServer(dirname(page_file));
  browser = await LaunchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
});

function TemporaryFolder() {
  const folder = mkdtempSync(join(tmpdir(), 'grating-web-'));
  folders.push(folder);
  return folder;
}

// The native program's checkpoints for the steps, run in `folder` (its driver file lies there).
function NativeSession(steps, folder) {
  const out = TemporaryFolder();
  const args = [out];
  steps.forEach((keys, i) => args.push(...(i > 0 ? ['|'] : []), ...keys));
  execFileSync(reference_program, args, { cwd: folder });
  const reference = JSON.parse(readFileSync(join(out, 'reference.json'), 'utf8'));
  for (const checkpoint of reference.checkpoints) {
    if (checkpoint.picture) checkpoint.picture = readFileSync(join(out, checkpoint.picture));
  }
  return reference;
}

// What the page shows now: its console text, the attribute set at the end, whether the console
// and the picture are shown, and the SHA-256 of the picture's red, green and blue bytes.
function PageState(page) {
  return page.evaluate(async () => {
    const Shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
    const console_text = document.getElementById('console');
    const state = { screen: console_text.innerText, exit_code: console_text.dataset.exitCode ?? null,
                    console_shown: Shown('screen'), picture: null };
    if (Shown('picture')) {
      const picture = document.getElementById('picture');
      const rgba = picture.getContext('2d').getImageData(0, 0, picture.width, picture.height).data;
      const rgb = new Uint8Array((rgba.length / 4) * 3);
      for (let i = 0, j = 0; i < rgba.length; i += 4) {
        rgb[j++] = rgba[i];
        rgb[j++] = rgba[i + 1];
        rgb[j++] = rgba[i + 2];
      }
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', rgb));
      state.picture = Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
    }
    return state;
  });
}

// The picture's red, green and blue bytes, for a failure message.
async function PicturePixels(page) {
  const rgba = await page.evaluate(() => {
    const picture = document.getElementById('picture');
    return Array.from(picture.getContext('2d').getImageData(0, 0, picture.width, picture.height).data);
  });
  return Buffer.from(rgba.filter((_, i) => i % 4 !== 3));
}

// The first pixel where two pictures differ.
function FirstDifference(shown, expected) {
  for (let i = 0; i < expected.length; i += 3) {
    if (!shown.subarray(i, i + 3).equals(expected.subarray(i, i + 3))) {
      const pixel = i / 3;
      return `pixel (${pixel % 640}, ${Math.floor(pixel / 640)}) is ${[...shown.subarray(i, i + 3)]}, ` +
             `natively ${[...expected.subarray(i, i + 3)]}`;
    }
  }
  return 'none';
}

// Waits until the page shows what the native program showed at the checkpoint.
async function ExpectCheckpoint(page, checkpoint, label) {
  const expected_picture = checkpoint.picture
    ? createHash('sha256').update(checkpoint.picture).digest('hex') : null;
  const deadline = Date.now() + kStepTimeout;
  let state;
  for (;;) {
    state = await PageState(page);
    if (state.screen === checkpoint.screen && state.picture === expected_picture) break;
    if (Date.now() > deadline) break;
    await page.waitForTimeout(20);
  }
  assert.equal(state.screen, checkpoint.screen, `${label}: the text console`);
  assert.equal(state.picture !== null, expected_picture !== null, `${label}: the picture shown or not`);
  assert.equal(state.console_shown, expected_picture === null,
               `${label}: the console is shown exactly when no picture is`);
  if (state.picture !== expected_picture) {
    assert.fail(`${label}: the picture differs, first at ` +
                FirstDifference(await PicturePixels(page), checkpoint.picture));
  }
}

// Presses a key as a keyboard does. A letter that a US keyboard lacks is sent the way a keyboard
// with a Russian layout sends it, key and text, through the browser's input protocol (playwright
// would only insert its text).
async function PressKey(page, key) {
  if ([...key].length === 1 && key.codePointAt(0) > 0x7F) {
    page.protocol ??= await page.context().newCDPSession(page);
    await page.protocol.send('Input.dispatchKeyEvent', { type: 'keyDown', key, text: key, unmodifiedText: key });
    await page.protocol.send('Input.dispatchKeyEvent', { type: 'keyUp', key });
  } else {
    await page.keyboard.press(key);
  }
}

// Plays the steps in a fresh page and at every checkpoint compares it with the native program;
// `prepare` runs in the page before the program starts.
async function PlaySession(steps, native_folder, prepare = null) {
  const reference = NativeSession(steps, native_folder);
  assert.equal(reference.checkpoints.length, steps.length + 1);
  const page = await OpenPage(browser, server.origin);
  if (prepare) await page.addInitScript(prepare);
  await page.goto(`${server.origin}/${basename(page_file)}`);
  for (let i = 0; i <= steps.length; ++i) {
    if (i > 0) for (const key of steps[i - 1]) await PressKey(page, key);
    await ExpectCheckpoint(page, reference.checkpoints[i],
                           i === 0 ? 'at the start' : `after ${steps[i - 1].join(' ')}`);
  }
  const exit_code = await page.getAttribute('#console', 'data-exit-code');
  assert.equal(exit_code, reference.exit_code === null ? null : String(reference.exit_code));
  if (reference.exit_code !== null) assert.ok(await page.isVisible('#restart'), 'the page offers to start again');
  assert.deepEqual(page.foreign_requests, [], 'nothing is fetched from elsewhere');
  await page.context().close();
  return reference;
}

const Type = (text) => [...text];

test('a whole exercise: the focal length, the overview, two filters, the calculator and q',
     { timeout: 120000 }, async () => {
  const reference = await PlaySession([
    [...Type('д'), 'Enter'],               // a Russian letter is refused
    ['Enter'],
    // Ctrl-F brings back the previous line, Backspace and Esc delete, a cursor key is ignored;
    // then the overview.
    ['Control+F', 'Backspace', ...Type('12'), 'Escape', 'ArrowLeft', ...Type('0.3'), 'Enter'],
    ['Enter'],                             // the filter menu
    [...Type('4'), 'Enter'],               // the green filter
    ['Enter'],
    ['n'],
    [...Type('6'), 'Enter'],               // the red filter
    ['Enter'],
    ['q'],                                 // the calculator
    [...Type('1'), 'Enter', ...Type('0.0329'), 'Enter'],
    ['F1'],                                // a function key is not q: the calculator asks again
    [...Type('0'), 'Enter', ...Type('0.01'), 'Enter'],  // refused at once
    [...Type('2'), 'Enter', ...Type('0.0707'), 'Enter'],
    ['Q'],                                 // only the lower-case q ends
    [...Type('3'), 'Enter', ...Type('1e-1'), 'Enter'],
    ['q'],
  ], driver_folder);
  assert.equal(reference.exit_code, 0);
  // The native session showed the overview, the green and the red filter where they belong.
  assert.deepEqual(reference.checkpoints.flatMap((checkpoint, i) => checkpoint.picture ? [i] : []),
                   [3, 5, 8]);
  assert.match(reference.checkpoints.at(-1).screen, /Длина волны = {1,}\d/);
});

test('the page started again after the end asks for the focal length again', { timeout: 60000 },
     async () => {
  const page = await OpenPage(browser, server.origin);
  await page.goto(`${server.origin}/${basename(page_file)}`);
  await page.keyboard.press('Control+C');
  await page.waitForSelector('#console[data-exit-code="255"]');
  await page.keyboard.press('Enter');  // on the offer to start again, which has the focus
  await page.waitForFunction(() => document.getElementById('console').innerText.startsWith('Введите фокусное'));
  assert.equal(await page.getAttribute('#console', 'data-exit-code'), null);
  assert.equal(await page.isVisible('#restart'), false);
  await page.context().close();
});

test('the break key over the overview picture ends the program with 255', { timeout: 60000 },
     async () => {
  const reference = await PlaySession([[...Type('0.3'), 'Enter'], ['Control+C']], driver_folder);
  assert.equal(reference.exit_code, 255);
  assert.match(reference.checkpoints.at(-1).screen, /\^C/);
});

test('without a valid driver file the first picture ends the program with 1', { timeout: 60000 },
     async (t) => {
  const cases = [
    { name: 'missing', native: () => TemporaryFolder(),
      page: () => { window.Module = { onRuntimeInitialized: () => FS.unlink('/EGAVGA.BGI') }; } },
    { name: 'invalid', native: () => {
        const folder = TemporaryFolder();
        writeFileSync(join(folder, 'EGAVGA.BGI'), 'not a driver\n');
        return folder;
      },
      page: () => { window.Module = { onRuntimeInitialized: () => FS.writeFile('/EGAVGA.BGI', 'not a driver\n') }; } },
  ];
  for (const driver of cases) {
    await t.test(driver.name, async () => {
      const reference = await PlaySession([[...Type('0.3'), 'Enter']], driver.native(), driver.page);
      assert.equal(reference.exit_code, 1);
      assert.match(reference.checkpoints.at(-1).screen, /BGI Error: Graphics not initialized \(use InitGraph\)/);
    });
  }
});
