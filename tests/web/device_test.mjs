// SPDX-License-Identifier: MIT
// The page on phones, tablets and laptops in headless Chromium: the picture as large as the
// space the controls leave it, drawn without blending; the buttons that suit each wait, all in
// sight; the loupe; zoom; keyboard use of the buttons; pasting; the break button's question; the
// end said; no accessibility violation at any stage; printing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { LaunchBrowser, OpenPage } from './browser.mjs';
import { kStepTimeout } from './session.mjs';

const page_file = process.env.GRATING_WEB_PAGE;
const axe_source = readFileSync(join(process.env.GRATING_NODE_MODULES ?? '', 'axe-core', 'axe.min.js'), 'utf8');

let browser;
before(async () => {
  assert.ok(page_file, 'GRATING_WEB_PAGE is set by ctest');
  browser = await LaunchBrowser();
});
after(async () => { await browser?.close(); });

// The devices, upright; each is also tried turned, and with its height reduced by 45 % as an open
// on-screen keyboard does.
const kPhone = { width: 412, height: 915, ratio: 2.625, touch: true };
const kDevices = [
  { name: 'phone 412x915', ...kPhone },
  { name: 'phone 360x640', width: 360, height: 640, ratio: 3, touch: true },
  { name: 'tablet 820x1180', width: 820, height: 1180, ratio: 2, touch: true },
  { name: 'laptop 1366x768', width: 1366, height: 768, ratio: 1, touch: false },
  { name: 'laptop 1280x800 at 1.5', width: 1280, height: 800, ratio: 1.5, touch: false },
];
const kLaptop = kDevices[3];

async function Open(device, context_options = {}) {
  const address = pathToFileURL(page_file).href;
  const page = await OpenPage(browser, address, {
    viewport: { width: device.width, height: device.height }, deviceScaleFactor: device.ratio,
    hasTouch: device.touch, isMobile: device.touch, ...context_options });
  if (context_options.prepare) await page.addInitScript(context_options.prepare);
  await page.goto(address);
  await WaitForStage(page, 'line', 'Введите фокусное');
  return page;
}

function ExpectClean(page) {
  assert.deepEqual(page.requests, [], 'the page fetches nothing');
  assert.deepEqual(page.errors, [], 'the page has no uncaught error');
}

// Waits until the program waits for a key of the stage (line, key or picture) with `text` on
// the console (or, at a picture, its words told).
function WaitForStage(page, stage, text = '') {
  return page.waitForFunction(([wanted, shown]) => {
    if (document.querySelector('main').dataset.stage !== wanted) return false;
    if (wanted === 'picture') return document.getElementById('picture-words').textContent !== '';
    return document.getElementById('console').innerText.includes(shown);
  }, [stage, text], { timeout: kStepTimeout });
}

async function Keys(page, keys) {
  for (const key of keys) await page.keyboard.press(key);
}

// The stages a walk through the exercise meets: the keys that lead there, the wait, a text
// that shows it has come, and the buttons it shows (by data-key, in order) with the label of
// the Enter button.
const kStages = [
  { name: 'the focal length prompt', keys: [], stage: 'line', text: 'Введите фокусное',
    buttons: ['Enter', 'Backspace', 'Escape', 'break'], enter: 'Ввод' },
  { name: 'a refusal', keys: ['x', 'Enter'], stage: 'key', text: 'Некорректно задано',
    buttons: ['Enter', 'break'], enter: 'Продолжить' },
  { name: 'the overview', keys: ['n', '0', '.', '3', 'Enter'], stage: 'picture',
    buttons: ['Enter', 'break'], enter: 'Дальше' },
  { name: 'the filter menu', keys: ['Enter'], stage: 'line', text: 'Введите тип светофильтра',
    buttons: ['Enter', 'Backspace', 'Escape', 'break'], enter: 'Ввод' },
  { name: 'a filter', keys: ['4', 'Enter'], stage: 'picture', buttons: ['Enter', 'break'],
    enter: 'Дальше' },
  { name: 'the question after a filter', keys: ['Enter'], stage: 'key', text: 'нажмите Q',
    buttons: ['Enter', 'q', 'break'], enter: 'Продолжить' },
  { name: 'the calculator', keys: ['q'], stage: 'line', text: 'Введите порядок',
    buttons: ['Enter', 'Backspace', 'Escape', 'break'], enter: 'Ввод' },
  { name: 'the question after a result', keys: ['1', 'Enter', '0', '.', '0', '3', 'Enter'],
    stage: 'key', text: 'Для выхода нажмите Q', buttons: ['Enter', 'q', 'break'], enter: 'Продолжить' },
];

// After a result, another key begins the next pass below it, further down the console.
const kNextPass = { name: 'the next pass', keys: ['Enter', '2', 'Enter'], stage: 'line',
                    text: 'Введите расстояние', buttons: ['Enter', 'Backspace', 'Escape', 'break'],
                    enter: 'Ввод' };

// The buttons shown, each with its box, and the window.
function ShownButtons() {
  const shown = [...document.querySelectorAll('button')].filter((button) => button.getClientRects().length > 0);
  return { window: { width: document.documentElement.clientWidth, height: innerHeight },
           buttons: shown.map((button) => {
             const box = button.getBoundingClientRect();
             return { key: button.dataset.key ?? button.id, label: button.textContent, left: box.left,
                      top: box.top, right: box.right, bottom: box.bottom };
           }) };
}

function ExpectButtons(shown, stage, label) {
  assert.deepEqual(shown.buttons.map((button) => button.key), stage.buttons, `${label}: the buttons`);
  assert.equal(shown.buttons[0].label, stage.enter, `${label}: the Enter button's label`);
  for (const button of shown.buttons) {
    assert.ok(button.left >= 0 && button.top >= 0 && button.right <= shown.window.width + 0.01 &&
              button.bottom <= shown.window.height + 0.01,
              `${label}: ${button.label} lies inside the window: ${JSON.stringify(button)} in ` +
              JSON.stringify(shown.window));
  }
}

// At a prompt the cursor comes into sight above the controls (it is placed before the next
// frame is drawn).
async function ExpectCursorInSight(page, label) {
  const InSight = () => {
    const cursor = document.getElementById('cursor').getBoundingClientRect();
    const controls = document.getElementById('controls').getBoundingClientRect();
    return cursor.top >= 0 && cursor.bottom <= controls.top + 0.5 && cursor.right <= innerWidth &&
           cursor.left >= 0;
  };
  try {
    await page.waitForFunction(InSight, null, { timeout: kStepTimeout });
  } catch {
    assert.fail(`${label}: the cursor is not in sight above the controls: ` +
                await page.evaluate(() => JSON.stringify([document.getElementById('cursor').getBoundingClientRect(),
                                                          document.getElementById('controls').getBoundingClientRect()])));
  }
}

// The picture's box and the controls' box in the page.
function PictureLayout() {
  const Box = (id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width,
             height: box.height };
  };
  return { ratio: devicePixelRatio, picture: Box('picture'), controls: Box('controls'),
           beside: document.querySelector('main').dataset.layout === 'beside',
           width: document.documentElement.clientWidth, height: innerHeight,
           scroll_width: document.documentElement.scrollWidth,
           scroll_height: document.documentElement.scrollHeight };
}

// The picture fills the space the controls leave it (the window less their column beside it or
// their rows below it): at a whole number of screen pixels a pixel where that reaches 85 % of
// the space's binding side, else filling that side (to within 4 screen pixels); on whole screen
// pixels, inside the window, nothing to scroll. Gives the screen pixels it is wide.
function ExpectPictureFits(layout, label) {
  const { ratio, picture, controls } = layout;
  const shown = JSON.stringify(layout);
  assert.ok(picture.left >= 0 && picture.top >= 0 && picture.right <= layout.width + 0.01 &&
            picture.bottom <= layout.height + 0.01, `${label}: inside the window: ${shown}`);
  assert.ok(layout.scroll_width <= layout.width && layout.scroll_height <= layout.height,
            `${label}: nothing to scroll: ${shown}`);
  assert.ok(layout.beside ? controls.left >= picture.right - 0.01 : controls.top >= picture.bottom - 0.01,
            `${label}: the controls lie ${layout.beside ? 'beside' : 'below'} the picture: ${shown}`);
  const space_width = layout.beside ? layout.width - controls.width : layout.width;
  const space_height = layout.beside ? layout.height : layout.height - controls.height;
  const scale = Math.min(space_width / 640, space_height / 480) * ratio;
  const device_width = picture.width * ratio;
  const near = (value) => Math.abs(value - Math.round(value)) < 0.1;
  assert.ok(Math.abs(picture.height / 480 - picture.width / 640) < 0.001, `${label}: its shape: ${shown}`);
  assert.ok(near(picture.left * ratio) && near(picture.top * ratio) && near(device_width) &&
            near(picture.height * ratio), `${label}: on whole screen pixels: ${shown}`);
  const whole = Math.floor(scale);
  if (whole >= 1 && whole >= 0.85 * scale) {
    assert.equal(Math.round(device_width), whole * 640, `${label}: ${whole} screen pixels a pixel: ${shown}`);
  } else {
    assert.ok(device_width >= scale * 640 - 4 - 0.1 && device_width <= scale * 640 + 0.1,
              `${label}: fills the space (${(scale * 640).toFixed(1)} screen pixels wide): ${shown}`);
  }
  return device_width;
}

// The colours of the picture's area in a screenshot of the page, and those of the canvas: the
// screen shows only the picture's own colours, each of them (no blending, no pixel lost).
async function ExpectPictureColours(page, label) {
  const box = await page.evaluate(() => {
    const { x, y, width, height } = document.getElementById('picture').getBoundingClientRect();
    return { x, y, width, height };
  });
  const shot = (await page.screenshot({ clip: box })).toString('base64');
  const colours = await page.evaluate(async (png) => {
    const Colours = (data) => {
      const found = new Set();
      for (let i = 0; i < data.length; i += 4) found.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      return [...found].sort((a, b) => a - b);
    };
    const picture = document.getElementById('picture');
    const drawn = Colours(picture.getContext('2d').getImageData(0, 0, picture.width, picture.height).data);
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return { drawn, screen: Colours(context.getImageData(0, 0, image.width, image.height).data),
             size: [image.width, image.height] };
  }, shot);
  assert.ok(colours.drawn.length >= 4, `${label}: the picture is drawn`);
  assert.deepEqual(colours.screen, colours.drawn, `${label}: the screen's colours in the picture's area`);
}

for (const device of kDevices) {
  for (const [way, width, height] of [['upright', device.width, device.height],
                                      ['turned', device.height, device.width]]) {
    for (const reduced of [false, true]) {
      const shape = { ...device, width, height: reduced ? Math.round(height * 0.55) : height };
      const label = `${device.name} ${way}${reduced ? ', 45 % lower' : ''}`;
      test(`${label}: each stage's buttons in sight, the picture as large as its space allows`,
           { timeout: 60000 }, async () => {
        const page = await Open(shape);
        for (const stage of [...kStages, kNextPass]) {
          await Keys(page, stage.keys);
          await WaitForStage(page, stage.stage, stage.text);
          ExpectButtons(await page.evaluate(ShownButtons), stage, `${label}, ${stage.name}`);
          if (stage.stage === 'line') await ExpectCursorInSight(page, `${label}, ${stage.name}`);
          if (stage.stage !== 'picture') continue;
          const layout = await page.evaluate(PictureLayout);
          ExpectPictureFits(layout, `${label}, ${stage.name}`);
          if (!reduced && device.touch && way === 'upright') {
            assert.ok(Math.abs(layout.picture.width - width) <= 1, `${label}: as wide as the screen`);
          }
          if (!reduced && device.touch && way === 'turned' && device.width < 600) {
            assert.ok(layout.beside, `${label}: the controls beside the picture`);
            assert.ok(layout.picture.height >= 0.85 * height, `${label}: the picture nearly as high as the screen`);
          }
          if (stage.name === 'a filter') await ExpectPictureColours(page, `${label}, ${stage.name}`);
        }
        ExpectClean(page);
        await page.context().close();
      });
    }
  }
}

// Where the console's rows wrap: each break with the characters either side of it; and the
// console's distance to the window's edges.
function ConsoleWraps() {
  const text = document.getElementById('console');
  const range = document.createRange();
  const breaks = [];
  for (const row of text.childNodes) {
    let top = null;
    for (let i = 0; i < row.data.length; ++i) {
      range.setStart(row, i);
      range.setEnd(row, i + 1);
      const box = range.getClientRects()[0];
      if (!box) continue;
      if (top !== null && box.top > top + 1) breaks.push([row.data.slice(0, i), row.data.slice(i)]);
      top = box.top;
    }
  }
  const box = text.getBoundingClientRect();
  return { breaks, left: box.left, right: document.documentElement.clientWidth - box.right };
}

test('on a small phone the console keeps a margin and wraps between words', { timeout: 60000 },
     async (t) => {
  for (const device of [kDevices[1], kPhone]) {
    await t.test(`${device.width} wide`, async () => {
      const page = await Open(device);
      const wraps = [];
      for (const stage of kStages) {
        await Keys(page, stage.keys);
        await WaitForStage(page, stage.stage, stage.text);
        if (stage.stage !== 'picture') wraps.push(await page.evaluate(ConsoleWraps));
      }
      const breaks = wraps.flatMap((shown) => shown.breaks);
      // The calculator's formula and its prompt for the distance are longer than the line.
      assert.ok(breaks.some(([before]) => before.startsWith('lambda=')), JSON.stringify(breaks));
      assert.ok(breaks.some(([before]) => before.startsWith('Введите расстояние')), JSON.stringify(breaks));
      for (const [before, after] of breaks) {
        // Between words, or after a word's hyphen ("сине-зеленый"), as text is set.
        assert.match(before, /[ -]$/, `a row wraps inside a word: "${before}|${after}"`);
      }
      for (const shown of wraps) {
        assert.ok(shown.left >= 8 && shown.right >= 8, `a margin to the screen's edges: ${JSON.stringify(shown)}`);
      }
      await page.context().close();
    });
  }
});

// Zoom as the page sees it: the window's CSS pixels divided by the zoom, the ratio of screen
// pixels to CSS pixels multiplied by it. A browser's CSS pixels need not come out whole; the
// emulated window is rounded up to whole CSS pixels, so that it never has fewer screen pixels than
// the screen itself. A desktop's page is opened anew at each zoom: with a fine pointer the
// picture keeps its size however the page was opened. A phone's or a tablet's page cannot tell
// zoom from its screen's density: there the student zooms the open page, from 100 % step by
// step, and the test does so too (the page keeps the picture it has drawn for the window).
const kZooms = [1, 1.25, 1.5, 2, 3, 4];
const kZoomScreens = [
  { width: 1920, height: 1080, ratio: 1, touch: false, zooms: kZooms },
  { width: 1366, height: 768, ratio: 1, touch: false, zooms: kZooms },
  { width: 1280, height: 800, ratio: 1, touch: false, zooms: kZooms },
  { width: 1280, height: 1024, ratio: 1, touch: false, zooms: kZooms },
  { width: 1280, height: 800, ratio: 1.5, touch: false, zooms: kZooms },
  { width: 1024, height: 1280, ratio: 1, touch: false, zooms: kZooms },
  // Phones and tablets, upright and turned, up to a window of 90 CSS pixels.
  { ...kPhone, zooms: kZooms },
  { ...kPhone, width: kPhone.height, height: kPhone.width, zooms: kZooms },
  { ...kDevices[1], zooms: kZooms },
  { ...kDevices[1], width: kDevices[1].height, height: kDevices[1].width, zooms: kZooms },
  { ...kDevices[2], zooms: kZooms },
  { ...kDevices[2], width: kDevices[2].height, height: kDevices[2].width, zooms: kZooms },
];

// The window at `zoom` of `screen`.
const ZoomedWindow = (screen, zoom) => ({ width: Math.ceil(screen.width / zoom - 1e-9),
                                          height: Math.ceil(screen.height / zoom - 1e-9),
                                          ratio: screen.ratio * zoom, touch: screen.touch });

// Zooms the open page as the browser does: a smaller window of larger CSS pixels; waits until
// the page has seen it and drawn a frame. A phone's browser shows a page wider than its window
// smaller, in a wider window: the page must not be.
async function ZoomOpenPage(page, protocol, shape, label) {
  await protocol.send('Emulation.setDeviceMetricsOverride', {
    width: shape.width, height: shape.height, deviceScaleFactor: shape.ratio, mobile: shape.touch });
  await page.waitForFunction((ratio) => devicePixelRatio === ratio, shape.ratio, { timeout: kStepTimeout });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.deepEqual(await page.evaluate(() => [innerWidth, innerHeight]), [shape.width, shape.height],
                   `${label}: the window, not widened by a page wider than it`);
}

// The picture and the controls at the page's top and scrolled to its end.
async function ZoomedLayout(page) {
  await page.evaluate(() => scrollTo(0, 0));
  const top = await page.evaluate(PictureLayout);
  await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
  const end = await page.evaluate(() => ({ ...(PictureLayout)(), scroll: scrollY }));
  return { top, end };
}

async function OpenOverview(shape) {
  const page = await Open(shape);
  await page.addScriptTag({ content: `window.PictureLayout = ${PictureLayout}` });
  await Keys(page, ['0', '.', '3', 'Enter']);
  await WaitForStage(page, 'picture');
  return page;
}

test('zoomed in, the picture has no fewer screen pixels than at 100 %, the text grows, the page scrolls',
     { timeout: 300000 }, async (t) => {
  for (const screen of kZoomScreens) {
    await t.test(`${screen.width}x${screen.height} at ${screen.ratio}`, async (zoomed_test) => {
      const shown = [];
      const open = screen.touch ? await OpenOverview(ZoomedWindow(screen, 1)) : null;
      const protocol = open ? await open.context().newCDPSession(open) : null;
      for (const zoom of screen.zooms) {
        const label = `at ${zoom * 100} %`;
        const page = open ?? await OpenOverview(ZoomedWindow(screen, zoom));
        if (open) await ZoomOpenPage(page, protocol, ZoomedWindow(screen, zoom), label);
        const font = await page.evaluate(() =>
          parseFloat(getComputedStyle(document.getElementById('console')).fontSize) * devicePixelRatio);
        const { top, end } = await ZoomedLayout(page);
        const state = JSON.stringify({ top, end });
        if (zoom === 1) ExpectPictureFits(top, label);
        const { ratio, picture } = top;
        // Within a tenth of a screen pixel, or, at a high ratio, the 64th of a CSS pixel that
        // the browser lays out in.
        const near = (value) => Math.abs(value - Math.round(value)) < Math.max(0.1, ratio / 64);
        assert.ok(near(picture.left * ratio) && near(picture.width * ratio) &&
                  near(picture.height * ratio) && Math.abs(picture.height / 480 - picture.width / 640) < 0.001,
                  `${label}: on whole screen pixels, in shape: ${state}`);
        // Across the window, nothing to scroll sideways; from the page's top the picture's top
        // in sight, at its end its bottom, clear of the controls.
        assert.ok(picture.left >= 0 && picture.right <= top.width + 0.01 && picture.top >= 0 &&
                  top.scroll_width <= top.width, `${label}: inside the window's width: ${state}`);
        assert.ok((end.beside ? end.controls.left >= end.picture.right - 0.01
                              : end.picture.bottom <= end.controls.top + 0.01) &&
                  end.picture.bottom <= end.height + 0.01,
                  `${label}: the whole picture can be scrolled into sight: ${state}`);
        ExpectButtons(await page.evaluate(ShownButtons), kStages[2], label);
        // The hint, shown or not, is told with the picture's words.
        const told = await page.evaluate(() => [document.getElementById('hint').textContent,
                                                document.getElementById('picture-text').textContent]);
        assert.ok(told[0].length > 0 && told[1].endsWith(told[0]), `${label}: the hint is told: ${told}`);
        await page.evaluate(() => scrollTo(0, 0));
        ExpectButtons(await page.evaluate(ShownButtons), kStages[2], `${label}, at the page's top`);
        shown.push({ zoom, font, picture: Math.round(picture.width * ratio), scrolls: end.scroll > 0 });
        ExpectClean(page);
        if (!open) await page.context().close();
      }
      if (open) {
        // Back at 100 %, the picture fills its space again.
        await ZoomOpenPage(open, protocol, ZoomedWindow(screen, 1), 'back at 100 %');
        ExpectPictureFits(await open.evaluate(PictureLayout), 'back at 100 %');
        // Zoomed in as far again, a prompt's four buttons fit the window too.
        const last = screen.zooms[screen.zooms.length - 1];
        await ZoomOpenPage(open, protocol, ZoomedWindow(screen, last), `at ${last * 100} % again`);
        await Keys(open, ['Enter']);
        await WaitForStage(open, kStages[3].stage, kStages[3].text);
        ExpectButtons(await open.evaluate(ShownButtons), kStages[3], `at ${last * 100} %, ${kStages[3].name}`);
        ExpectClean(open);
        await open.context().close();
      }
      // The screen pixels of the picture at each zoom, in the test's report.
      zoomed_test.diagnostic(`picture width in screen pixels: ${shown.map((at) => `${at.zoom * 100} %: ${at.picture}`).join(', ')}`);
      for (const zoomed of shown.slice(1)) {
        assert.equal(zoomed.font, zoomed.zoom * shown[0].font, `the text grows: ${JSON.stringify(shown)}`);
        assert.ok(zoomed.picture >= shown[0].picture, `no fewer screen pixels: ${JSON.stringify(shown)}`);
      }
    });
  }
});

// The loupe's box (with its frame), its CSS pixels a pixel of the picture, and whether it shows
// the picture's pixels around the picture's pixel under (x, y): each a square block of the
// loupe's own pixels, that one within a pixel of its middle, black beyond the picture's edges.
function LoupeAt([x, y]) {
  const loupe = document.getElementById('loupe');
  if (loupe.hidden) return null;
  const picture = document.getElementById('picture');
  const box = loupe.getBoundingClientRect();
  const shown = picture.getBoundingClientRect();
  const across = Number(loupe.dataset.pixels);
  const block = loupe.width / across;
  const centre_x = Math.floor((x - shown.left) / shown.width * 640);
  const centre_y = Math.floor((y - shown.top) / shown.height * 480);
  const pixels = picture.getContext('2d').getImageData(0, 0, 640, 480).data;
  const Pixel = (px, py) => (px < 0 || py < 0 || px >= 640 || py >= 480 ? '0,0,0'
    : pixels.slice(4 * (py * 640 + px), 4 * (py * 640 + px) + 3).join());
  const seen = loupe.getContext('2d').getImageData(0, 0, loupe.width, loupe.height).data;
  const Seen = (lx, ly) => seen.slice(4 * (ly * loupe.width + lx), 4 * (ly * loupe.width + lx) + 3).join();
  let same = Number.isInteger(block);
  for (let dy = -1; dy <= 1 && same; ++dy) {
    for (let dx = -1; dx <= 1; ++dx) {
      const left = centre_x - Math.floor(across / 2) + dx;
      const top = centre_y - Math.floor(across / 2) + dy;
      let all = true;
      for (let ly = 0; ly < loupe.height && all; ++ly) {
        for (let lx = 0; lx < loupe.width && all; ++lx) {
          all = Seen(lx, ly) === Pixel(left + Math.floor(lx / block), top + Math.floor(ly / block));
        }
      }
      if (all) { same = 'found'; break; }
    }
    if (same === 'found') break;
  }
  const colours = new Set();
  for (let i = 0; i < seen.length; i += 4) colours.add(seen.slice(i, i + 3).join());
  return { left: box.left - 4, top: box.top - 4, right: box.right + 4, bottom: box.bottom + 4,
           inner: { x: box.x, y: box.y, width: box.width, height: box.height },
           css_per_pixel: box.width / across, same: same === 'found', colours: colours.size,
           window: [innerWidth, innerHeight] };
}

// The screen shows only the picture's colours in `clip` (no blending).
async function ExpectOnlyPictureColours(page, clip, label) {
  const shot = (await page.screenshot({ clip })).toString('base64');
  const stray = await page.evaluate(async (png) => {
    const picture = document.getElementById('picture');
    const drawn = new Set();
    const data = picture.getContext('2d').getImageData(0, 0, 640, 480).data;
    for (let i = 0; i < data.length; i += 4) drawn.add(data.slice(i, i + 3).join());
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const context = new OffscreenCanvas(image.width, image.height).getContext('2d');
    context.drawImage(image, 0, 0);
    const screen = context.getImageData(0, 0, image.width, image.height).data;
    const found = new Set();
    for (let i = 0; i < screen.length; i += 4) {
      const colour = screen.slice(i, i + 3).join();
      if (!drawn.has(colour)) found.add(colour);
    }
    return [...found].slice(0, 5);
  }, shot);
  assert.deepEqual(stray, [], `${label}: colours the picture does not have`);
}

// The loupe once it shows the picture around `point` (or as it is when it does not come to).
async function LoupeShowing(page, point) {
  try {
    await page.waitForFunction(`(${LoupeAt})(${JSON.stringify(point)})?.same`, null,
                               { timeout: kStepTimeout, polling: 50 });
  } catch {}
  return page.evaluate(LoupeAt, point);
}

function ExpectLoupe(loupe, [x, y], label) {
  assert.ok(loupe, `${label}: the loupe is shown`);
  assert.ok(loupe.right - loupe.left >= 150 && loupe.bottom - loupe.top >= 150, `${label}: its size`);
  assert.ok(loupe.css_per_pixel >= 4, `${label}: ${loupe.css_per_pixel} CSS pixels a pixel`);
  assert.ok(loupe.same && loupe.colours >= 2, `${label}: the picture's pixels around the point`);
  assert.ok(x < loupe.left || x > loupe.right || y < loupe.top || y > loupe.bottom,
            `${label}: beside the finger, not under it: ${JSON.stringify(loupe)} at ${x}, ${y}`);
  assert.ok(loupe.left >= 0 && loupe.top >= 0 && loupe.right <= loupe.window[0] &&
            loupe.bottom <= loupe.window[1], `${label}: inside the window`);
}

// Goes to the green filter's picture and gives two points on its ruler's numerals.
async function GreenFilter(page) {
  await Keys(page, ['0', '.', '3', 'Enter']);
  await WaitForStage(page, 'picture');
  await Keys(page, ['Enter']);
  await WaitForStage(page, 'line', 'Введите тип светофильтра');
  await Keys(page, ['4', 'Enter']);
  await WaitForStage(page, 'picture');
  return page.evaluate(() => {
    const box = document.getElementById('picture').getBoundingClientRect();
    const At = (x, y) => [box.left + (x + 0.5) * box.width / 640, box.top + (y + 0.5) * box.height / 480];
    return [At(395, 300), At(255, 310)];
  });
}

test('held on the picture, the loupe shows its pixels magnified beside the finger',
     { timeout: 60000 }, async (t) => {
  await t.test('by touch, and a short tap then goes on', async () => {
    const page = await Open(kPhone);
    const [first, second] = await GreenFilter(page);
    const protocol = await page.context().newCDPSession(page);
    const Touch = (type, points, timestamp) => protocol.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map(([x, y]) => ({ x, y })), ...(timestamp ? { timestamp } : {}) });
    await Touch('touchStart', [first]);
    await page.waitForSelector('#loupe', { state: 'visible' });
    const held = await page.evaluate(LoupeAt, first);
    ExpectLoupe(held, first, 'held');
    await ExpectOnlyPictureColours(page, held.inner, 'the loupe on the screen');
    const before = await page.evaluate(LoupeAt, first);
    await Touch('touchMove', [second]);
    const moved = await LoupeShowing(page, second);
    ExpectLoupe(moved, second, 'moved');
    assert.notEqual(moved.left, before.left, 'the loupe follows the finger');
    await Touch('touchEnd', []);
    // Let go, the loupe goes (in the same moment as anything else the release would do).
    await page.waitForSelector('#loupe', { state: 'hidden', timeout: kStepTimeout });
    assert.equal(await page.evaluate(() => document.querySelector('main').dataset.stage), 'picture',
                 'and the picture stays');
    // A tap 50 ms long, as its own times say, however slowly the page sees it.
    const start = Date.now() / 1000;
    await Touch('touchStart', [first], start);
    await Touch('touchEnd', [], start + 0.05);
    await WaitForStage(page, 'key', 'нажмите Q');
    ExpectClean(page);
    await page.context().close();
  });
  await t.test('by the mouse', async () => {
    const page = await Open(kLaptop);
    const [first, second] = await GreenFilter(page);
    await page.mouse.move(...first);
    await page.mouse.down();
    await page.waitForSelector('#loupe', { state: 'visible' });
    ExpectLoupe(await page.evaluate(LoupeAt, first), first, 'held');
    await page.mouse.move(...second, { steps: 4 });
    ExpectLoupe(await LoupeShowing(page, second), second, 'moved');
    await page.mouse.up();
    // Let go, the loupe goes (in the same moment as anything else the release would do).
    await page.waitForSelector('#loupe', { state: 'hidden', timeout: kStepTimeout });
    assert.equal(await page.evaluate(() => document.querySelector('main').dataset.stage), 'picture');
    ExpectClean(page);
    await page.context().close();
  });
});

// The focus as the student sees it: the focused element (the console for the typing field) and
// its outline.
function FocusShown() {
  const focused = document.activeElement;
  const ringed = focused.id === 'typing' ? document.getElementById('console') : focused;
  const style = getComputedStyle(ringed);
  return { id: focused.id || focused.dataset.key || focused.tagName, label: focused.textContent,
           ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2 };
}

test('Tab reaches every control with a visible focus; a focused button takes Enter and Space',
     { timeout: 60000 }, async () => {
  const page = await Open(kLaptop);
  const Line = () => page.evaluate(() => document.getElementById('console').innerText.split('\n')[1] ?? '');
  const stops = [];
  for (let i = 0; i < 5; ++i) {
    await page.keyboard.press('Tab');
    const focus = await page.evaluate(FocusShown);
    assert.ok(focus.ring, `${focus.id} shows the focus`);
    stops.push(focus.id);
  }
  assert.deepEqual(stops, ['typing', 'Enter', 'Backspace', 'Escape', 'break']);
  await Keys(page, ['Shift+Tab', 'Shift+Tab']);  // Стереть знак
  await Keys(page, ['1', '2', '3']);             // typed keys still go to the exercise
  await page.waitForFunction(() => document.getElementById('console').innerText.endsWith('123'));
  await Keys(page, ['Enter']);
  await page.waitForFunction(() => document.getElementById('console').innerText.endsWith('\n12'));
  await Keys(page, [' ']);
  await page.waitForFunction(() => document.getElementById('console').innerText.endsWith('\n1'));
  await Keys(page, ['Tab', ' ']);                // Стереть строку
  await page.waitForFunction(() => !/\n./.test(document.getElementById('console').innerText));
  assert.equal(await Line(), '');
  await Keys(page, ['0', '.', '3', 'Shift+Tab', 'Shift+Tab', ' ']);  // Ввод
  await WaitForStage(page, 'picture');
  assert.equal((await page.evaluate(FocusShown)).label, 'Дальше', 'the focus stays on the Enter button');
  await Keys(page, ['Enter']);
  await WaitForStage(page, 'line', 'Введите тип светофильтра');
  await Keys(page, ['4', 'Enter']);
  await WaitForStage(page, 'picture');
  await Keys(page, [' ']);
  await WaitForStage(page, 'key', 'нажмите Q');
  await Keys(page, ['Tab']);
  const quit = await page.evaluate(FocusShown);
  assert.deepEqual(quit, { id: 'q', label: 'Выйти (Q)', ring: true });
  await Keys(page, ['Enter']);
  await WaitForStage(page, 'line', 'Введите порядок');
  // A focused button that the stage hides gives the focus to the Enter button.
  assert.equal((await page.evaluate(FocusShown)).label, 'Ввод');
  // The break button pressed from the keyboard breaks at once.
  await Keys(page, ['Tab', 'Tab', 'Tab', ' ']);
  await page.waitForSelector('#console[data-exit-code="255"]');
  assert.equal((await page.evaluate(FocusShown)).id, 'restart');
  ExpectClean(page);
  await page.context().close();
});

test('Ctrl+V pastes into the exercise wherever the focus is, a line end as one Enter',
     { timeout: 60000 }, async () => {
  const page = await Open(kLaptop, { permissions: ['clipboard-read', 'clipboard-write'] });
  const Paste = async (text, focus) => {
    await page.evaluate(async ([pasted, where]) => {
      await navigator.clipboard.writeText(pasted);
      if (where === 'body') document.activeElement.blur();
      else document.querySelector(where).focus();
    }, [text, focus]);
    await page.keyboard.press('Control+V');
  };
  await Paste('0.', 'button[data-key="Backspace"]');
  await page.waitForFunction(() => document.getElementById('console').innerText.endsWith('\n0.'));
  await Paste('3\r\n', 'body');
  assert.ok(await page.evaluate(() => document.activeElement === document.body));
  await WaitForStage(page, 'picture');
  // One Enter: the overview waits (a second would have closed it at once, as the paste came).
  assert.equal(await page.evaluate(() => document.querySelector('main').dataset.stage), 'picture');
  ExpectClean(page);
  await page.context().close();
});

test('on a touch screen the break button asks first; a second tap breaks', { timeout: 60000 }, async () => {
  const page = await Open(kPhone);
  const Asked = () => page.waitForFunction(
    () => document.querySelector('button[data-key="break"]').textContent === 'Точно прервать?',
    null, { timeout: kStepTimeout });
  await page.tap('button[data-key="break"]');
  await Asked();
  assert.equal(await page.getAttribute('#console', 'data-exit-code'), null);
  // The question is taken back after a while; a tap then asks again.
  await page.waitForFunction(() => document.querySelector('button[data-key="break"]').textContent === 'Прервать',
                             null, { timeout: kStepTimeout });
  await page.tap('button[data-key="break"]');
  await Asked();
  await page.tap('button[data-key="break"]');
  await page.waitForSelector('#console[data-exit-code="255"]');
  assert.equal(await page.innerText('#end-line'), 'Упражнение окончено: прервано.');
  ExpectClean(page);
  await page.context().close();
});

test('the end is said in a live region, then the offer to start again', { timeout: 60000 }, async () => {
  const page = await Open(kPhone);
  const EndLine = () => page.evaluate(() => {
    const line = document.getElementById('end-line');
    const restart = document.getElementById('restart');
    return { text: line.textContent, role: line.getAttribute('role'),
             rendered: getComputedStyle(line).display !== 'none' && getComputedStyle(line.parentElement).display !== 'none',
             restart_after: Boolean(line.compareDocumentPosition(restart) & Node.DOCUMENT_POSITION_FOLLOWING),
             restart_shown: restart.getClientRects().length > 0 };
  });
  // The live region is there, empty, before the end, so that what comes into it is told.
  assert.deepEqual(await EndLine(), { text: '', role: 'status', rendered: true, restart_after: true,
                                      restart_shown: false });
  for (const stage of kStages.slice(1)) {
    await Keys(page, stage.keys);
    await WaitForStage(page, stage.stage, stage.text);
  }
  await Keys(page, ['q']);
  await page.waitForSelector('#console[data-exit-code="0"]');
  assert.deepEqual(await EndLine(), { text: 'Упражнение окончено.', role: 'status', rendered: true,
                                      restart_after: true, restart_shown: true });
  assert.ok(await page.isVisible('#end-line'));
  ExpectClean(page);
  await page.context().close();
});

test('axe-core finds no violation at any stage', { timeout: 120000 }, async (t) => {
  for (const device of [kPhone, kLaptop]) {
    await t.test(`${device.width}x${device.height}`, async () => {
      const page = await Open(device);
      const Check = async (where) => {
        await page.addScriptTag({ content: axe_source });
        const violations = await page.evaluate(async () => (await axe.run(document)).violations
          .map((violation) => `${violation.id} (${violation.impact}): ${violation.nodes.map((node) => node.target).join(' ')}`));
        assert.deepEqual(violations, [], `at ${where}`);
      };
      for (const stage of kStages) {
        await Keys(page, stage.keys);
        await WaitForStage(page, stage.stage, stage.text);
        await Check(stage.name);
      }
      if (device.touch) {
        await page.tap('button[data-key="break"]');
        await page.waitForFunction(
          () => document.querySelector('button[data-key="break"]').textContent === 'Точно прервать?',
          null, { timeout: kStepTimeout });
        await Check('the break button\'s question');
      }
      await Keys(page, ['q']);
      await page.waitForSelector('#console[data-exit-code="0"]');
      await Check('the end');
      ExpectClean(page);
      await page.context().close();
    });
  }
});

test('printed, a picture is at the top of the page with its words under it and no controls',
     { timeout: 60000 }, async () => {
  const page = await Open(kLaptop);
  await GreenFilter(page);
  await page.emulateMedia({ media: 'print' });
  const printed = await page.evaluate(() => {
    const picture = document.getElementById('picture').getBoundingClientRect();
    const words = document.getElementById('picture-text');
    const box = words.getBoundingClientRect();
    return { picture_top: picture.top + scrollY, picture_width: picture.width,
             page_width: document.documentElement.clientWidth,
             words: words.innerText, alternative: document.getElementById('picture').getAttribute('aria-label'),
             words_top: box.top, picture_bottom: picture.bottom, words_height: box.height,
             controls: [...document.querySelectorAll('button, #hint, #controls')]
               .filter((shown) => shown.getClientRects().length > 0).map((shown) => shown.id || shown.textContent) };
  });
  assert.ok(printed.picture_top < 1, `the picture at the top: ${JSON.stringify(printed)}`);
  assert.ok(Math.abs(printed.picture_width - printed.page_width) < 1, 'across the page');
  assert.equal(printed.words.trim(), printed.alternative);
  assert.match(printed.words, /^Светофильтр 4/);
  assert.ok(printed.words_top >= printed.picture_bottom - 0.5 && printed.words_height > 10, 'the words under it');
  assert.deepEqual(printed.controls, []);
  ExpectClean(page);
  await page.context().close();
});
