// SPDX-License-Identifier: MIT
// What the page's session tests in either browser share: the native program's checkpoints for a
// session (reference_session) and the comparison of the page with them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const reference_program = process.env.GRATING_REFERENCE_SESSION;
export const kStepTimeout = 10000;
export const Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const Type = (text) => [...text];

// A new empty folder, removed by RemoveTemporaryFolders (once the tests have run).
const temporary_folders = [];
export function TemporaryFolder() {
  const folder = mkdtempSync(join(tmpdir(), 'grating-web-'));
  temporary_folders.push(folder);
  return folder;
}
export function RemoveTemporaryFolders() {
  for (const folder of temporary_folders.splice(0)) rmSync(folder, { recursive: true, force: true });
}

// The native program's checkpoints for the steps, run in `folder` (its driver file lies there),
// written into a temporary folder.
export function NativeSession(steps, folder) {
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
// and the picture are shown, and the SHA-256 of the picture's red, green and blue bytes. Runs in
// the page, in either browser.
async function PageStateInPage() {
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
export async function ExpectCheckpoint(page, checkpoint, label) {
  const expected_picture = checkpoint.picture
    ? createHash('sha256').update(checkpoint.picture).digest('hex') : null;
  const deadline = Date.now() + kStepTimeout;
  let state;
  for (;;) {
    state = await page.evaluate(PageStateInPage);
    if (state.screen === checkpoint.screen && state.picture === expected_picture) break;
    if (Date.now() > deadline) break;
    await Sleep(20);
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

// A whole exercise, each key of the line editor in a step of its own so that each one's effect
// is compared: a wrong mapping (Backspace given as Delete, say) shows at once.
export const kWholeSession = [
  [...Type('д'), 'Enter'],               // a Russian letter is refused
  ['Enter'],
  ['Control+D'],                         // one character of the previous line back
  ['Backspace'],
  ['Control+F'],                         // the whole previous line back
  ['Control+S'],                         // deletes the last character
  [...Type('0.312')],
  ['Backspace'],
  ['Delete'], ['Insert'], ['Home'], ['End'], ['ArrowLeft'], ['ArrowRight'], ['ArrowUp'],
  ['ArrowDown'], ['PageUp'], ['PageDown'],  // cursor keys are ignored
  ['Escape'],                            // deletes the line
  [...Type('12')],
  ['Control+A'],                         // deletes the line too
  [...Type('0.3'), 'Enter'],             // the overview
  ['Enter'],                             // the filter menu
  [...Type('4'), 'Enter'],               // the green filter
  ['Enter'],
  ['n'],
  [...Type('6'), 'Enter'],               // the red filter
  ['Enter'],
  ['q'],                                 // the calculator
  [...Type('1'), 'Enter', ...Type('0.0329'), 'Enter'],
  ['ArrowUp'],                           // a cursor key is not q: the calculator asks again
  [...Type('0'), 'Enter', ...Type('0.01'), 'Enter'],  // refused at once
  [...Type('2'), 'Enter', ...Type('0.0707'), 'Enter'],
  ['Q'],                                 // only the lower-case q ends
  [...Type('3'), 'Enter', ...Type('1e-1'), 'Enter'],
  ['q'],
];

