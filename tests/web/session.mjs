// SPDX-License-Identifier: MIT
// What the page's session tests in either browser share: the native program's checkpoints for a
// session (reference_session) and the comparison of the page with them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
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
// written into a temporary folder. With `student` (a name, or '' for none), the session's
// protocol is kept as the program keeps it, named `--student student`, in a data folder of its
// own: reference.protocol is its one file's name and text.
export function NativeSession(steps, folder, { student = null } = {}) {
  const out = TemporaryFolder();
  const args = [out];
  const environment = { ...process.env };
  if (student !== null) {
    args.push('--protocol', '--student', student);
    environment.XDG_DATA_HOME = TemporaryFolder();
  }
  steps.forEach((keys, i) => args.push(...(i > 0 ? ['|'] : []), ...keys));
  execFileSync(reference_program, args, { cwd: folder, env: environment });
  const reference = JSON.parse(readFileSync(join(out, 'reference.json'), 'utf8'));
  for (const checkpoint of reference.checkpoints) {
    if (checkpoint.picture) checkpoint.picture = readFileSync(join(out, checkpoint.picture));
  }
  if (student !== null) {
    const protocols = join(environment.XDG_DATA_HOME, 'grating', 'protocols');
    const files = readdirSync(protocols);
    assert.equal(files.length, 1, 'the native session leaves one protocol');
    reference.protocol = { name: files[0], text: readFileSync(join(protocols, files[0]), 'utf8') };
  }
  return reference;
}

// The protocol's date and time, "YYYY-MM-DD HH:MM:SS +ZZZZ".
const kProtocolTime = /^(\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d) ([+-])(\d\d)(\d\d)$/;

// The offset from UTC of the time zone at the moment, as the protocol writes it.
function ZoneOffset(time_zone, moment) {
  const offset = new Intl.DateTimeFormat('en-US', { timeZone: time_zone, timeZoneName: 'longOffset' })
    .formatToParts(moment).find((part) => part.type === 'timeZoneName').value;
  return offset === 'GMT' ? '+0000' : offset.slice(3).replace(':', '');
}

// A protocol's date and time as a moment, checked to be within [from, to] (milliseconds; the
// protocol's time has whole seconds) and to have the offset of `time_zone` then.
function ExpectProtocolTime(text, from, to, time_zone, label) {
  const parts = kProtocolTime.exec(text);
  assert.ok(parts, `${label}: ${text} is a date and time with its offset`);
  const moment = Date.parse(`${parts[1]}T${parts[2]}${parts[3]}${parts[4]}:${parts[5]}`);
  assert.ok(moment >= Math.floor(from / 1000) * 1000 && moment <= to,
            `${label}: ${text} is between ${new Date(from).toISOString()} and ${new Date(to).toISOString()}`);
  assert.equal(`${parts[3]}${parts[4]}${parts[5]}`, ZoneOffset(time_zone, new Date(moment)),
               `${label}: the offset of ${time_zone}`);
  return moment;
}

// The protocol the page saved (its file's name and bytes) against the native program's for the
// same keys: UTF-8 without a byte order mark, named by the start as the native files are, and
// line for line the same but for the dates and times, which are the browser's own (in
// `time_zone`, between `from` and `to`), and the account, which the page has none of. The
// student's line is the native one for the same name.
export function ExpectSameProtocol(saved, native, { from, to, time_zone }) {
  const text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(saved.bytes);
  assert.ok(!text.startsWith('\uFEFF'), 'no byte order mark');
  const lines = text.split('\n');
  const native_lines = native.text.split('\n');
  assert.equal(lines.length, native_lines.length, `the same lines:\n${text}\nnatively:\n${native.text}`);
  let started = null;
  let ended = null;
  native_lines.forEach((native_line, i) => {
    const line = lines[i];
    if (native_line.startsWith('Начало: ')) {
      assert.ok(line.startsWith('Начало: '), line);
      started = ExpectProtocolTime(line.slice('Начало: '.length), from, to, time_zone, 'the start');
      const [date, time] = line.slice('Начало: '.length).split(' ');
      assert.equal(saved.name, `${date}_${time.replaceAll(':', '-')}.txt`, 'the file is named by the start');
      assert.match(native.name, /^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.txt$/);
    } else if (native_line.startsWith('Конец: ')) {
      // "Конец: " and the time, then how the session ended.
      const time_length = 'Конец: '.length + '2027-01-05 10:31:40 +0300'.length;
      assert.equal(line.slice(time_length), native_line.slice(time_length), 'the end');
      assert.ok(line.startsWith('Конец: '), line);
      ended = ExpectProtocolTime(line.slice('Конец: '.length, time_length), from, to, time_zone, 'the end');
    } else if (native_line.startsWith('Учётная запись: ')) {
      assert.equal(line, 'Учётная запись: ""', 'the page has no account');
    } else {
      assert.equal(line, native_line, `line ${i + 1}`);
    }
  });
  assert.ok(started !== null && ended !== null && started <= ended, 'the start and the end');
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

