// SPDX-License-Identifier: MIT
// The web page played in headless Chromium, step by step, against the native program played with
// the same keys (reference_session): at every step the page's text console and, while a picture
// is open, every pixel of its canvas are what the native program shows; the program's end gives
// the page the native exit code. The page is the one file build-web/grating.html, opened from
// file:// and from web servers; no page may fetch anything or leave an uncaught error.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { LaunchBrowser, OpenPage, StartServer } from './browser.mjs';
import { ExpectCheckpoint, ExpectSameProtocol, NativeSession, RemoveTemporaryFolders, Sleep,
         TemporaryFolder, Type, kStepTimeout, kWholeSession } from './session.mjs';

const page_file = process.env.GRATING_WEB_PAGE;
const driver_folder = process.env.GRATING_DRIVER_FOLDER;
const kPrompt = 'Введите фокусное';

let servers;
let browser;

before(async () => {
  assert.ok(page_file && process.env.GRATING_REFERENCE_SESSION && driver_folder,
            'GRATING_WEB_PAGE, GRATING_REFERENCE_SESSION and GRATING_DRIVER_FOLDER are set by ctest');
  servers = { http: await StartServer(dirname(page_file)),
              plain: await StartServer(dirname(page_file), { plain_scripts: true }) };
  browser = await LaunchBrowser();
});

after(async () => {
  await browser?.close();
  for (const server of Object.values(servers ?? {})) server.close();
  RemoveTemporaryFolders();
});

// Where the page is opened from: its own file, a plain web server, or a server that sends
// scripts as text/plain with nosniff.
function PageUrl(from) {
  if (from === 'file') return { url: pathToFileURL(page_file).href, allowed: pathToFileURL(page_file).href };
  const server = servers[from];
  return { url: `${server.origin}/${basename(page_file)}`, allowed: `${server.origin}/` };
}

// `prepare` runs in the page before its own scripts, given `prepare_argument`.
async function Open(from = 'file', context_options = {}, prepare = null, prepare_argument = undefined) {
  const { url, allowed } = PageUrl(from);
  const page = await OpenPage(browser, allowed, context_options);
  if (prepare) await page.addInitScript(prepare, prepare_argument);
  await page.goto(url);
  return page;
}

// Nothing was fetched and nothing went wrong in the page.
function ExpectClean(page) {
  assert.deepEqual(page.requests, [], 'the page fetches nothing');
  assert.deepEqual(page.errors, [], 'the page has no uncaught error');
}

// Presses a key as a desktop keyboard does. A letter that a US keyboard lacks is sent the way a
// keyboard with a Russian layout sends it, key and text, through the browser's input protocol
// (playwright would only insert its text).
async function DesktopKey(page, key) {
  if ([...key].length === 1 && key.codePointAt(0) > 0x7F) {
    page.protocol ??= await page.context().newCDPSession(page);
    await page.protocol.send('Input.dispatchKeyEvent', { type: 'keyDown', key, text: key, unmodifiedText: key });
    await page.protocol.send('Input.dispatchKeyEvent', { type: 'keyUp', key });
  } else {
    await page.keyboard.press(key);
  }
}

// A phone's ways of giving a key, each with the key the native program gets for it:
//   a character: the keyboard's keydown with key code 229, then its text inserted as a keyboard
//     with an input method inserts it;
//   phone:Backspace: keydown 229, then the field's last character deleted;
//   phone:Enter: the keyboard's Enter, as a phone sends it;
//   button:KEY: a tap on the page's key button for KEY (break: two taps, the first asks);
//   tap:picture: a short tap on the picture;
//   ime:X: the character X composed by the keyboard's input method, then committed.
const kPhoneKeys = {
  'phone:Backspace': 'Backspace', 'phone:Enter': 'Enter', 'button:Enter': 'Enter',
  'button:Backspace': 'Backspace', 'button:Escape': 'Escape', 'button:break': 'Control+C',
  'button:q': 'q',
  'tap:picture': 'Enter',
};
const NativeKey = (key) => kPhoneKeys[key] ?? (key.startsWith('ime:') ? key.slice(4) : key);

async function PhoneKey(page, key) {
  page.protocol ??= await page.context().newCDPSession(page);
  const Unidentified = async (type) => page.protocol.send('Input.dispatchKeyEvent',
    { type, key: 'Unidentified', code: '', windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 });
  if (key === 'button:break') {
    // The break button asks first on a touch screen; the second tap breaks.
    await page.tap('button[data-key="break"]');
    await page.waitForFunction(
      () => document.querySelector('button[data-key="break"]').textContent === 'Точно прервать?',
      null, { timeout: kStepTimeout });
    await page.tap('button[data-key="break"]');
  } else if (key.startsWith('button:')) {
    await page.tap(`button[data-key="${key.slice(7)}"]`);
  } else if (key === 'tap:picture') {
    // A tap 50 ms long by its own times, however slowly the page sees it (held longer, it
    // would show the loupe instead).
    const box = await page.evaluate(() => {
      const { x, y, width, height } = document.getElementById('picture').getBoundingClientRect();
      return { x: x + width / 2, y: y + height / 2 };
    });
    const start = Date.now() / 1000;
    await page.protocol.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [box],
                                                           timestamp: start });
    await page.protocol.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [],
                                                           timestamp: start + 0.05 });
  } else if (key === 'phone:Enter') {
    await page.protocol.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Enter', code: 'Enter',
                                                          windowsVirtualKeyCode: 13 });
    await page.protocol.send('Input.dispatchKeyEvent', { type: 'char', key: 'Enter', text: '\r' });
    await page.protocol.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Enter', code: 'Enter',
                                                          windowsVirtualKeyCode: 13 });
  } else if (key.startsWith('ime:')) {
    const text = key.slice(4);
    await Unidentified('rawKeyDown');
    await page.protocol.send('Input.imeSetComposition', { text, selectionStart: text.length,
                                                          selectionEnd: text.length });
    await Unidentified('keyUp');
    await Unidentified('rawKeyDown');
    await page.protocol.send('Input.insertText', { text });
    await Unidentified('keyUp');
  } else if (key === 'phone:Backspace') {
    await Unidentified('rawKeyDown');
    await page.evaluate(() => document.execCommand('delete'));
    await Unidentified('keyUp');
  } else {
    assert.equal([...key].length, 1, `a phone types characters: ${key}`);
    await Unidentified('rawKeyDown');
    await page.protocol.send('Input.insertText', { text: key });
    await Unidentified('keyUp');
  }
}

// The line that says the end, by the program's exit code.
const kEndLines = { 0: 'Упражнение окончено.', 255: 'Упражнение окончено: прервано.',
                    1: 'Упражнение окончено: не удалось показать картинку.' };

// Plays the steps in the page and at every checkpoint compares it with the native program.
// `before_step` runs before each step's keys (a phone taps the console first); with `student`,
// the native program keeps its protocol for that name (see NativeSession).
async function PlaySession(page, steps, native_folder,
                           { press = DesktopKey, before_step = null, student = null } = {}) {
  const reference = NativeSession(steps.map((keys) => keys.map(NativeKey)), native_folder, { student });
  assert.equal(reference.checkpoints.length, steps.length + 1);
  for (let i = 0; i <= steps.length; ++i) {
    if (i > 0) {
      if (before_step) await before_step(page, reference.checkpoints[i - 1]);
      for (const key of steps[i - 1]) await press(page, key);
    }
    await ExpectCheckpoint(page, reference.checkpoints[i],
                           i === 0 ? 'at the start' : `after ${steps[i - 1].join(' ')}`);
  }
  const exit_code = await page.getAttribute('#console', 'data-exit-code');
  assert.equal(exit_code, reference.exit_code === null ? null : String(reference.exit_code));
  if (reference.exit_code !== null) {
    assert.equal(await page.innerText('#end-line'), kEndLines[reference.exit_code], 'the end is said');
    assert.ok(await page.isVisible('#restart'), 'the page offers to start again');
  }
  return reference;
}

for (const from of ['file', 'http', 'plain']) {
  test(`a whole exercise from ${from === 'file' ? 'the file itself' : from === 'http' ? 'a web server'
       : 'a server that sends scripts as text/plain with nosniff'}`, { timeout: 180000 }, async () => {
    const page = await Open(from);
    const reference = await PlaySession(page, kWholeSession, driver_folder);
    assert.equal(reference.exit_code, 0);
    // The native session showed the overview, the green and the red filter where they belong.
    const pictures = reference.checkpoints.flatMap((checkpoint, i) => checkpoint.picture ? [i] : []);
    assert.equal(pictures.length, 3);
    assert.match(reference.checkpoints.at(-1).screen, /Длина волны = {1,}\d/);
    ExpectClean(page);
    if (from !== 'file') assert.deepEqual(servers[from].paths.slice(-1), [`/${basename(page_file)}`]);
    await page.context().close();
  });
}

test('the build folder holds the one page and nothing else beside it', () => {
  const entries = readdirSync(dirname(page_file), { withFileTypes: true })
    .filter((entry) => !entry.isDirectory()).map((entry) => entry.name);
  assert.deepEqual(entries, [basename(page_file)]);
  const page_bytes = readFileSync(page_file);
  assert.ok(page_bytes.length <= 250 * 1024, `the page is ${page_bytes.length} bytes`);
  const compressed = gzipSync(page_bytes, { level: 9 }).length;
  assert.ok(compressed <= 100 * 1024, `the page is ${compressed} bytes compressed`);
});

test('a whole exercise on a phone: typed through its keyboard, the page\'s buttons and taps',
     { timeout: 180000 }, async () => {
  const phone = { viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625, isMobile: true,
                  hasTouch: true };
  const page = await Open('file', phone);
  await page.waitForFunction((prompt) => document.getElementById('console').innerText.startsWith(prompt),
                             kPrompt);
  // The field takes the focus when the console is tapped, so the phone's keyboard opens, one for
  // numbers at the focal length.
  await page.tap('#console');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
  assert.equal(await page.evaluate(() => document.activeElement.inputMode), 'decimal');
  assert.match(await page.title(), /^Фокусное расстояние линзы/);
  // The console is read out line by line as it grows.
  assert.deepEqual(await page.evaluate(() => [document.getElementById('console').getAttribute('role'),
                                              document.getElementById('console').getAttribute('aria-live')]),
                   ['log', 'polite']);
  const reference = await PlaySession(page, [
    ['ime:д', 'button:Enter'],           // a letter composed by the keyboard, refused
    ['button:Enter'],
    [...Type('0.7'), 'phone:Backspace', 'button:Backspace', ...Type('.3')],
    ['button:Escape'],
    [...Type('0.3'), 'button:Enter'],    // the overview
    ['tap:picture'],                     // the filter menu
    [...Type('4'), 'phone:Enter'],       // the green filter
    ['tap:picture'],
    ['button:q'],                        // Выйти (Q): the calculator
    [...Type('1'), 'button:Enter', ...Type('0.0329'), 'phone:Enter'],
    ['button:Enter'],                    // Продолжить: the next pass
    [...Type('2'), 'button:Enter', ...Type('0.07'), 'button:Enter'],
    ['q'],
  ], driver_folder, {
    press: PhoneKey,
    // The student taps the console to type whenever it is shown.
    before_step: async (page_shown, checkpoint) => {
      if (!checkpoint.picture) {
        await page_shown.tap('#console');
      } else {
        assert.match(await page_shown.innerText('#hint'), /коснитесь картинки/);
      }
    },
  });
  assert.equal(reference.exit_code, 0);
  ExpectClean(page);
  await page.context().close();
});

test('the break key\'s button and Ctrl+C over the overview picture end the program with 255',
     { timeout: 60000 }, async (t) => {
  for (const [name, key, options] of [
    ['button', 'button:break', { hasTouch: true, isMobile: true }],
    // A keyboard's Ctrl+C breaks at once, on a touch screen too.
    ['Ctrl+C', 'Control+C', { hasTouch: true, isMobile: true }],
  ]) {
    await t.test(name, async () => {
      const page = await Open('file', options);
      const reference = await PlaySession(page, [[...Type('0.3'), 'Enter'], [key]], driver_folder, {
        press: (shown, pressed) => (pressed.startsWith('button:') ? PhoneKey : DesktopKey)(shown, pressed),
      });
      assert.equal(reference.exit_code, 255);
      assert.match(reference.checkpoints.at(-1).screen, /\^C/);
      ExpectClean(page);
      await page.context().close();
    });
  }
});

// Saves the protocol at the end by `save` (a click on the button or Enter in the name field):
// the file's name and bytes.
async function SaveProtocol(page, save) {
  const downloaded = page.waitForEvent('download', { timeout: kStepTimeout });
  await save();
  const download = await downloaded;
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

// A session's protocol, saved at the end with the name typed into the field, is the native
// program's for the same keys and the same name: its focal length, filters, every pass (results
// and refusals) and how it ended; its times are the browser's in its own time zone. The name is
// written as the protocol's quoted texts are (a quote and a backslash escaped, a control
// character as \xHH), without the blanks around it; the field can be changed and the protocol
// saved again.
test('the protocol saved at the end is the native program\'s for the same keys', { timeout: 180000 },
     async (t) => {
  const kResults = [
    [...Type('0.3'), 'Enter'],           // the overview
    ['Enter'],
    [...Type('4'), 'Enter'],             // the green filter
    ['Enter'],
    ['n'],
    [...Type('6'), 'Enter'],             // the red filter
    ['Enter'],
    ['q'],                               // the calculator
    [...Type('1'), 'Enter', ...Type('0.0329'), 'Enter'],
    ['x'],
    [...Type('0'), 'Enter', ...Type('0.01'), 'Enter'],  // refused
    [...Type('2'), 'Enter', ...Type('0.0707'), 'Enter'],
  ];
  const driver = readFileSync(join(driver_folder, 'EGAVGA.BGI'), 'utf8');
  const cases = [
    { name: 'to the end, saved by the button', steps: [...kResults, ['q']], time_zone: 'Asia/Kathmandu',
      typed: '  Иванов "Ваня"\tИван\\ ', student: 'Иванов "Ваня"\tИван\\',
      line: 'Студент: "Иванов \\"Ваня\\"\\x09Иван\\\\"', save: 'button', exit_code: 0 },
    { name: 'broken off by Ctrl+C, saved by Enter', steps: [...kResults, ['Control+C']],
      time_zone: 'America/St_Johns', typed: 'Петрова Анна', student: 'Петрова Анна',
      line: 'Студент: "Петрова Анна"', save: 'Enter', exit_code: 255 },
    // Without a driver file the first picture cannot be shown.
    { name: 'at a picture that cannot be shown, saved without a name', steps: [[...Type('0.3'), 'Enter']],
      time_zone: 'UTC', typed: '', student: '', line: 'Студент: ""', save: 'button', exit_code: 1,
      driver: null },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const native_folder = TemporaryFolder();
      if (c.driver !== null) writeFileSync(join(native_folder, 'EGAVGA.BGI'), driver);
      const from = Date.now();
      const page = await Open('file', { timezoneId: c.time_zone }, (text) => {
        if (text === null) window.Module = { onRuntimeInitialized: () => { delete Module.folderFiles['EGAVGA.BGI']; } };
      }, c.driver === null ? null : driver);
      assert.equal(await page.isVisible('#protocol'), false, 'no protocol before the end');
      const reference = await PlaySession(page, c.steps, native_folder, { student: c.student });
      assert.equal(reference.exit_code, c.exit_code);
      assert.equal(await page.isVisible('#student'), true, 'the name field at the end');
      assert.equal(await page.isVisible('#save-protocol'), true, 'the button at the end');
      assert.equal(await page.textContent('label[for="student"]'), 'Фамилия и имя');
      assert.equal(await page.textContent('#save-protocol'), 'Сохранить протокол');
      await page.fill('#student', c.typed);
      const saved = await SaveProtocol(page, () => (c.save === 'Enter' ? page.press('#student', 'Enter')
        : page.click('#save-protocol')));
      ExpectSameProtocol(saved, reference.protocol, { from, to: Date.now(), time_zone: c.time_zone });
      assert.equal(saved.bytes.toString('utf8').split('\n')[3], c.line, 'the name as written');
      if (c.exit_code === 1) {
        // Named now, the protocol saved again has the name and is otherwise the same.
        await page.fill('#student', 'Сидоров Пётр');
        const again = await SaveProtocol(page, () => page.click('#save-protocol'));
        assert.equal(again.name, saved.name);
        assert.equal(again.bytes.toString('utf8'),
                     saved.bytes.toString('utf8').replace('Студент: ""', 'Студент: "Сидоров Пётр"'));
      }
      ExpectClean(page);
      await page.context().close();
    });
  }
});

test('Ctrl+C with text selected copies it and leaves the exercise alone', { timeout: 60000 }, async () => {
  const page = await Open('file');
  await page.waitForFunction((prompt) => document.getElementById('console').innerText.startsWith(prompt),
                             kPrompt);
  const copied = await page.evaluate(() => {
    window.copied = null;
    document.addEventListener('copy', () => { window.copied = getSelection().toString(); });
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('console'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return getSelection().toString();
  });
  assert.match(copied, /^Введите фокусное/);
  await page.keyboard.press('Control+C');
  await page.waitForFunction(() => window.copied !== null);
  assert.equal(await page.evaluate(() => window.copied), copied);
  await page.keyboard.type('5');
  await page.waitForFunction(() => document.getElementById('console').innerText.endsWith('5'));
  assert.equal(await page.getAttribute('#console', 'data-exit-code'), null);
  await page.evaluate(() => getSelection().removeAllRanges());
  await page.keyboard.press('Control+C');
  await page.waitForSelector('#console[data-exit-code="255"]');
  ExpectClean(page);
  await page.context().close();
});

test('the page started again after the end asks for the focal length again', { timeout: 60000 },
     async () => {
  const page = await Open('file');
  await page.keyboard.press('Control+C');
  await page.waitForSelector('#console[data-exit-code="255"]');
  await page.keyboard.press('Enter');  // on the offer to start again, which has the focus
  await page.waitForFunction((prompt) => document.getElementById('console').innerText.startsWith(prompt),
                             kPrompt);
  assert.equal(await page.getAttribute('#console', 'data-exit-code'), null);
  assert.equal(await page.isVisible('#restart'), false);
  ExpectClean(page);
  await page.context().close();
});

test('without a valid driver file the first picture ends the program with 1', { timeout: 60000 },
     async (t) => {
  // The driver file's text, or null for none: a file in the native program's folder, and in the
  // page's folder, its table of files (Module.folderFiles), as set before the program runs.
  const driver_text = readFileSync(join(driver_folder, 'EGAVGA.BGI'), 'utf8');
  const cases = [
    { name: 'missing', text: null },
    { name: 'invalid', text: 'not a driver\n' },
    // A whole driver file followed by blanks up to more than a driver file can be: too large.
    { name: 'too large', text: driver_text.padEnd(4097) },
  ];
  for (const driver of cases) {
    await t.test(driver.name, async () => {
      const native_folder = TemporaryFolder();
      if (driver.text !== null) writeFileSync(join(native_folder, 'EGAVGA.BGI'), driver.text);
      const page = await Open('file', {}, (text) => {
        window.Module = { onRuntimeInitialized: () => {
          if (text === null) delete Module.folderFiles['EGAVGA.BGI'];
          else Module.folderFiles['EGAVGA.BGI'] = text;
        } };
      }, driver.text);
      const reference = await PlaySession(page, [[...Type('0.3'), 'Enter']], native_folder);
      assert.equal(reference.exit_code, 1);
      assert.match(reference.checkpoints.at(-1).screen, /BGI Error: Graphics not initialized \(use InitGraph\)/);
      ExpectClean(page);
      await page.context().close();
    });
  }
});

test('loading and failing to load are told in words', { timeout: 60000 }, async (t) => {
  await t.test('while it loads', async () => {
    // Up to the moment the program starts, the line shows and the console does not.
    const page = await Open('file', {}, () => {
      window.Module = { preRun: [() => {
        const status = document.getElementById('status');
        window.loading = { text: status.textContent, shown: status.getClientRects().length > 0,
                           console_shown: !document.getElementById('screen').hidden };
      }] };
    });
    await page.waitForFunction((prompt) => document.getElementById('console').innerText.startsWith(prompt),
                               kPrompt);
    assert.deepEqual(await page.evaluate(() => window.loading),
                     { text: 'Упражнение загружается…', shown: true, console_shown: false });
    assert.equal(await page.isVisible('#status'), false, 'the line goes once the program runs');
    ExpectClean(page);
    await page.context().close();
  });
  const failures = [
    ['without WebAssembly', () => { delete window.WebAssembly; }],
    ['when it cannot be compiled', () => {
      WebAssembly.Module = function () { throw new WebAssembly.CompileError('broken'); };
    }],
    ['when it cannot be instantiated', () => {
      WebAssembly.Instance = function () { throw new WebAssembly.LinkError('broken'); };
    }],
  ];
  for (const [name, prepare] of failures) {
    await t.test(name, async () => {
      const page = await Open('file', {}, prepare);
      await page.waitForFunction(() => /в другом браузере/.test(document.getElementById('status').textContent));
      assert.equal(await page.isVisible('#status'), true);
      assert.equal(await page.isVisible('#screen'), false);
      await Sleep(200);
      assert.equal(await page.isVisible('#protocol'), false, 'no session, no protocol to save');
      ExpectClean(page);
      await page.context().close();
    });
  }
  await t.test('with scripts off', async () => {
    const page = await Open('file', { javaScriptEnabled: false });
    assert.match(await page.innerText('body'), /нужен JavaScript.*\n?.*в другом браузере/s);
    assert.equal(await page.isVisible('#status'), false);
    await page.context().close();
  });
});

// The standard palette's colours of the filters, by their names in the filter menu.
const kColourNames = {
  '170,0,170': 'фиолетовый', '85,85,255': 'синий', '0,170,170': 'сине-зеленый',
  '0,170,0': 'зеленый', '255,255,85': 'желтый', '170,0,0': 'красный',
};
const kWhite = '255,255,255';

// The colour of each column of the band row and of the ruler's mark rows, read off the canvas.
function CanvasRows() {
  const context = document.getElementById('picture').getContext('2d');
  const Row = (y) => {
    const data = context.getImageData(0, y, 640, 1).data;
    return Array.from({ length: 640 }, (_, x) => `${data[4 * x]},${data[4 * x + 1]},${data[4 * x + 2]}`);
  };
  return { bands: Row(165), marks: Row(299),
           label: document.getElementById('picture').getAttribute('aria-label'),
           title: document.title };
}

// The runs of colour on each side of the slit, from the slit outwards.
function Runs(bands) {
  const sides = { справа: [], слева: [] };
  for (const [side, step] of [['справа', 1], ['слева', -1]]) {
    let run = null;
    for (let x = 325 + 2 * step; x > 45 && x < 605; x += step) {
      const colour = bands[x];
      if (colour === '0,0,0') { run = null; continue; }
      if (run && run.colour === colour) { run.outer = x; continue; }
      run = { colour, inner: x, outer: x };
      sides[side].push(run);
    }
  }
  return sides;
}

const Centimetres = (quarters) => String(quarters / 4).replace('.', ',');

// In the page: whether the hint under an open picture is seen (shown, inside the window, not
// covered), else what keeps it from being seen.
function HintSeen() {
  const hint = document.getElementById('hint');
  const box = hint.getBoundingClientRect();
  if (hint.hidden || getComputedStyle(hint).visibility !== 'visible' || box.width === 0 ||
      box.height === 0) return 'not shown';
  if (box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth) {
    return 'outside the window';
  }
  const at = document.elementFromPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  return hint.contains(at) ? 'seen' : `covered by ${at?.id || at?.tagName}`;
}

test('each picture of one focal length is told in words as drawn', { timeout: 120000 }, async () => {
  const page = await Open('file');
  const Wait = (check) => page.waitForFunction(check, null, { timeout: kStepTimeout });
  // While a picture is open its hint is seen and its words with the hint's are in the live
  // region; once it has closed, its words have left the region, so that a screen reader keeps
  // no stale words and tells the same words again at the next picture.
  const ExpectHintAndWords = async (what) => {
    const hint = await page.textContent('#hint');
    assert.match(hint, /нажмите Enter/, `${what}: the hint's text`);
    assert.equal(await page.evaluate(HintSeen), 'seen', `${what}: the hint`);
    const words = await page.textContent('#picture-text');
    assert.ok(words.length > hint.length && words.endsWith(hint), `${what}: its words: ${words}`);
  };
  const ExpectWordsGone = async (what) => {
    assert.equal(await page.textContent('#picture-text'), '', `${what}: words left after it closed`);
  };
  await Wait(() => document.getElementById('console').innerText.startsWith('Введите фокусное'));
  await page.keyboard.type('0.3');
  await page.keyboard.press('Enter');
  await Wait(() => !document.getElementById('picture').hidden);
  // The overview: each colour with as many orders on each side as it has bands there.
  const overview = await page.evaluate(CanvasRows);
  const runs = Runs(overview.bands);
  let told = 0;
  for (const [colour, name] of Object.entries(kColourNames)) {
    const parts = [];
    for (const side of ['справа', 'слева']) {
      const count = runs[side].filter((run) => run.colour === colour).length;
      if (count === 0) continue;
      const orders = Array.from({ length: count }, (_, i) => i + 1).join(', ');
      parts.push(`${side} ${count === 1 ? 'порядок' : 'порядки'} ${orders}`);
    }
    assert.ok(parts.length > 0, `${name} is drawn`);
    const capitalised = name[0].toUpperCase() + name.slice(1);
    assert.ok(overview.label.includes(`${capitalised}: ${parts.join('; ')}.`),
              `the overview tells ${capitalised}: ${parts.join('; ')}; it says: ${overview.label}`);
    ++told;
  }
  assert.equal(told, 6);
  assert.match(overview.title, /^Все светофильтры/);
  await ExpectHintAndWords('the overview');
  await page.keyboard.press('Enter');

  for (let filter = 1; filter <= 6; ++filter) {
    await Wait(() => document.getElementById('console').innerText.includes('Введите тип светофильтра'));
    await ExpectWordsGone(filter === 1 ? 'the overview' : `filter ${filter - 1}`);
    await page.keyboard.type(String(filter));
    await page.keyboard.press('Enter');
    await Wait(() => !document.getElementById('picture').hidden);
    const shown = await page.evaluate(CanvasRows);
    const sides = Runs(shown.bands);
    const expected = [];
    for (const side of ['справа', 'слева']) {
      sides[side].forEach((run, i) => {
        // The marks nearest the band on either side, each on its own column or beyond it.
        const inner = Math.floor(Math.abs(run.inner - 325) / 7);
        const outer = Math.ceil(Math.abs(run.outer - 325) / 7);
        const step = side === 'справа' ? 1 : -1;
        for (const mark of [inner, outer]) {
          assert.equal(shown.marks[325 + step * 7 * mark], kWhite, `a mark is drawn at ${mark}`);
        }
        const where = inner === outer ? `на делении ${Centimetres(inner)} см`
          : `между ${Centimetres(inner)} и ${Centimetres(outer)} см`;
        expected.push({ order: i + 1, text: `порядок ${i + 1}, ${side}: ${where}` });
      });
    }
    expected.sort((a, b) => a.order - b.order);
    assert.ok(expected.length >= 4, `filter ${filter} has bands on both sides`);
    assert.deepEqual(shown.label.match(/порядок \d, (справа|слева): (между [\d,]+ и|на делении) [\d,]+ см/g),
                     expected.map((band) => band.text), `filter ${filter}: ${shown.label}`);
    assert.ok(shown.label.startsWith(`Светофильтр ${filter}, ${kColourNames[sides.справа[0].colour]}`),
              shown.label);
    assert.match(shown.title, new RegExp(`^Светофильтр ${filter}`));
    await ExpectHintAndWords(`filter ${filter}`);
    await page.keyboard.press('Enter');
    await Wait(() => document.getElementById('console').innerText.includes('нажмите Q'));
    await page.keyboard.press('n');
  }
  await Wait(() => document.getElementById('console').innerText.includes('Введите тип светофильтра'));
  await ExpectWordsGone('filter 6');
  ExpectClean(page);
  await page.context().close();
});

test('a picture is put on the canvas when it changes, not for every key', { timeout: 60000 }, async () => {
  const page = await Open('file', {}, () => {
    window.puts = 0;
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      ++window.puts;
      return put.apply(this, args);
    };
  });
  await page.waitForFunction((prompt) => document.getElementById('console').innerText.startsWith(prompt),
                             kPrompt);
  await page.keyboard.type('0.3');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.puts === 1);
  for (let i = 0; i < 150; ++i) await page.keyboard.press(i % 2 ? 'x' : 'Backspace');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('console').innerText.includes('светофильтра'));
  assert.equal(await page.evaluate(() => window.puts), 1);
  await page.context().close();
});

// The function and cursor keys as the program's key table has them (its every row): the page
// takes those it names by their event.key and hands each over as -2 minus its scan code, and
// leaves the others to the browser.
const kKeyTable = readFileSync(new URL('../../src/platform/console/key_table.h', import.meta.url),
                               'utf8');
const kPageKeyNames = new Map(
  [...readFileSync(new URL('../../src/platform/web/page_key_table.h', import.meta.url), 'utf8')
    .matchAll(/KEY\(k(\w+), "(\w+)"\)/g)].map(([, name, key]) => [name, key]));
const kTableRows = [...kKeyTable.matchAll(/KEY\(k(\w+), (\d+)\)/g)]
  .map(([, name, scan]) => ({ name, scan: Number(scan), key: kPageKeyNames.get(name) ?? '' }));
const kTableCases = kTableRows.map(({ name, scan, key }) =>
  key ? [key, key, '', -2 - scan] : [name, name, '', null]);

// The keys the page takes, with what the program gets for each (a character's code point, -1 the
// break key, -2 minus the scan code of a function or cursor key), and keys it leaves to the
// browser: [key, code, modifiers, program key or null].
const kKeyCases = [
  ['Enter', 'Enter', '', 13], ['Enter', 'Enter', 'Shift', 13], ['Backspace', 'Backspace', '', 8],
  ['Escape', 'Escape', '', 27],
  ...kTableCases,
  ['a', 'KeyA', 'Ctrl', 1], ['ф', 'KeyA', 'Ctrl', 1], ['d', 'KeyD', 'Ctrl', 4], ['f', 'KeyF', 'Ctrl', 6],
  ['s', 'KeyS', 'Ctrl', 19], ['c', 'KeyC', 'Ctrl', -1], ['Cancel', 'Pause', 'Ctrl', -1],
  ['0', 'Digit0', '', 48], ['.', 'Period', '', 46], ['q', 'KeyQ', '', 113], ['Q', 'KeyQ', 'Shift', 81],
  ['д', 'KeyL', '', 0x434], [' ', 'Space', '', 32], ['@', 'KeyQ', 'Ctrl+Alt', 64],
  // Left to the browser.
  ['Tab', 'Tab', '', null], ['Tab', 'Tab', 'Shift', null],
  ['r', 'KeyR', 'Ctrl', null], ['l', 'KeyL', 'Ctrl', null], ['p', 'KeyP', 'Ctrl', null],
  ['t', 'KeyT', 'Ctrl', null], ['w', 'KeyW', 'Ctrl', null], ['v', 'KeyV', 'Ctrl', null],
  ['z', 'KeyZ', 'Ctrl', null], ['+', 'Equal', 'Ctrl', null], ['0', 'Digit0', 'Ctrl', null],
  ['C', 'KeyC', 'Ctrl+Shift', null], ['I', 'KeyI', 'Ctrl+Shift', null],
  ['ArrowLeft', 'ArrowLeft', 'Alt', null], ['ArrowRight', 'ArrowRight', 'Alt', null],
  ['Home', 'Home', 'Alt', null], ['d', 'KeyD', 'Alt', null], ['Enter', 'Enter', 'Alt', null],
  ['a', 'KeyA', 'Meta', null], ['Unidentified', '', '', null], ['Process', 'KeyA', '', null],
  ['Shift', 'ShiftLeft', 'Shift', null], ['Control', 'ControlLeft', 'Ctrl', null],
];

test('the page takes only the exercise\'s keys and leaves every other to the browser',
     { timeout: 60000 }, async () => {
  // The whole key table is read: its ten cursor keys and twelve function keys.
  assert.equal(kTableRows.filter((row) => row.key).length, 10);
  assert.equal(kTableRows.filter((row) => !row.key).length, 12);
  const page = await Open('file');
  await page.waitForFunction((prompt) => document.getElementById('console').innerText.startsWith(prompt),
                             kPrompt);
  // Every key that the page's table takes is one of the cases.
  const table = await page.evaluate(() => Module.gratingPage.takenKeys);
  for (const [modifiers, name, key] of table) {
    assert.ok(kKeyCases.some(([case_key, code, held, value]) =>
      held === modifiers && (case_key === name || code === name) && value === key),
      `the page takes ${modifiers} ${name} as ${key}, which no case expects`);
  }
  const results = await page.evaluate((cases) => cases.map(([key, code, modifiers, expected]) => {
    const held = modifiers.split('+');
    const init = { key, code, bubbles: true, cancelable: true, ctrlKey: held.includes('Ctrl'),
                   altKey: held.includes('Alt'), shiftKey: held.includes('Shift'),
                   metaKey: held.includes('Meta') };
    const value = Module.gratingPage.keyOf(new KeyboardEvent('keydown', init));
    // The break key would end the program: only its value is looked at.
    const taken = expected === -1 ? null
      : !document.activeElement.dispatchEvent(new KeyboardEvent('keydown', init));
    return { key, modifiers, value, taken };
  }), kKeyCases);
  results.forEach((result, i) => {
    const expected = kKeyCases[i][3];
    assert.equal(result.value, expected, `${result.modifiers} ${result.key} gives the program ${expected}`);
    if (result.taken !== null) {
      assert.equal(result.taken, expected !== null, `${result.modifiers} ${result.key} is ` +
                   `${expected === null ? 'left to the browser' : 'taken'}`);
    }
  });
  // While composing, a keyboard's keys are its own.
  assert.equal(await page.evaluate(() => Module.gratingPage.keyOf(
    new KeyboardEvent('keydown', { key: 'a', code: 'KeyA', isComposing: true }))), null);
  ExpectClean(page);
  await page.context().close();
});
