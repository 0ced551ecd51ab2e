// SPDX-License-Identifier: MIT
// The page around the program: the text console, the picture and its loupe, the keyboard (a
// desktop's, a phone's and the page's own key buttons, which suit what the program waits for),
// loading and the end. It is written for the runtime's
// own minifier, which knows no ?., ?? or destructuring in a loop. The program's key reads get a
// character's code point (0 and up), the break key or a function or cursor key, as the program's
// key table says (kPageKeys, which the build makes from it).
Module.gratingPage = (() => {
  const kBreak = kPageKeys.breakKey;
  const kEnter = 13;
  const kBackspace = 8;

  // The keys the page takes from the browser, and what the program gets for each; every other
  // key does what the browser does with it. A row is [modifiers, key, program key]: the
  // modifiers held ('' none but perhaps Shift, 'Ctrl' Ctrl alone), the key by its name (event.key),
  // or with Ctrl by its place on the keyboard (event.code), whatever the layout. Besides these,
  // a printable character typed without Ctrl and Alt (or with both, as AltGr types it) is taken
  // as its code point; Ctrl+C is left to the browser to copy while text is selected.
  const kTakenKeys = [
    ['', 'Enter', kEnter],
    ['', 'Backspace', kBackspace],
    ['', 'Escape', 27],
    ['Ctrl', 'KeyA', 1],        // the line editor: delete the line
    ['Ctrl', 'KeyC', kBreak],   // the break key
    ['Ctrl', 'KeyD', 4],        // bring back one character of the previous line
    ['Ctrl', 'KeyF', 6],        // bring back the rest of the previous line
    ['Ctrl', 'KeyS', 19],       // delete the last character
    ['Ctrl', 'Cancel', kBreak], // Ctrl+Break
  ].concat(kPageKeys.extended.map(
    (row) => ['', row[0], kPageKeys.firstExtendedKey - row[1]]));  // the cursor keys
  // The page's key buttons, for the keys a phone's keyboard lacks.
  const kButtonKeys = { Enter: kEnter, Backspace: kBackspace, Escape: 27, q: 0x71, break: kBreak };
  // What the program waits for, and the buttons each wait shows (by data-key), the Enter
  // button under the label that says what it does there; q only where the screen's last line
  // asks for Q.
  const kControls = {
    line: { keys: ['Enter', 'Backspace', 'Escape', 'break'], enter: 'Ввод' },
    picture: { keys: ['Enter', 'break'], enter: 'Дальше' },
    key: { keys: ['Enter', 'q', 'break'], enter: 'Продолжить' },
  };
  const kAsksForQ = 'нажмите Q';
  const kBreakLabel = 'Прервать';
  const kBreakQuestion = 'Точно прервать?';
  const kBreakQuestionMs = 3000;
  // A press on the picture shorter than this, that has not moved, is a tap; held longer or
  // moved, it shows the loupe.
  const kTapMs = 300;
  const kTapSlop = 10;
  // The loupe: its side in CSS pixels (half the window's shorter side, within these bounds), the
  // CSS pixels it gives a pixel of the picture, and its distance to the finger.
  const kLoupeSides = [160, 240];
  const kLoupeZoom = 4;
  const kLoupeGap = 16;
  // The end of the program in words, by its exit code.
  const kEnded = 'Упражнение окончено';
  const kEndReasons = { 255: 'прервано', 1: 'не удалось показать картинку' };

  // The stage that a prompt on the console belongs to, for the window title, and the on-screen
  // keyboard that suits its answer; the prompt shown last decides.
  const kStages = [
    ['Введите фокусное расстояние', 'Фокусное расстояние линзы', 'decimal'],
    ['Некорректно задано фокусное', 'Фокусное расстояние линзы', 'decimal'],
    ['Введите тип светофильтра', 'Выбор светофильтра', 'numeric'],
    ['Некорректно задан номер светофильтра', 'Выбор светофильтра', 'numeric'],
    ['Для завершения работы со светофильтром', 'Выбор светофильтра', 'text'],
    ['Введите порядок максимума', 'Расчёт длины волны', 'numeric'],
    ['Введите расстояние до максимума', 'Расчёт длины волны', 'decimal'],
    ['Длина волны = ', 'Расчёт длины волны', 'text'],
    ['Некорректно заданы параметры', 'Расчёт длины волны', 'decimal'],
    ['Для выхода нажмите Q', 'Расчёт длины волны', 'text'],
  ];
  const kExercise = 'Дифракционная решётка';
  const kLoadFailure = 'Упражнение не запустилось: этот браузер не может выполнить его программу ' +
    '(WebAssembly). Откройте этот файл в другом браузере — в свежем Firefox, Chrome, Edge ' +
    'или Safari.';
  const kCrash = 'Упражнение остановилось из-за ошибки. Начните заново или откройте этот файл ' +
    'в другом браузере.';

  const element = (id) => document.getElementById(id);
  const status = element('status');
  const screen = element('screen');
  const console_text = element('console');
  const cursor = element('cursor');
  const typing = element('typing');
  const picture = element('picture');
  const hint = element('hint');
  const picture_words = element('picture-words');
  const picture_hint = element('picture-hint');
  const main = document.querySelector('main');
  const controls = element('controls');
  const key_buttons = element('keys');
  const buttons = {};
  for (const button of key_buttons.querySelectorAll('button[data-key]')) buttons[button.dataset.key] = button;
  const end_line = element('end-line');
  const restart = element('restart');
  const protocol_form = element('protocol');
  const student = element('student');
  const loupe = element('loupe');
  const touch = matchMedia('(any-pointer: coarse)').matches || navigator.maxTouchPoints > 0;

  const keys = [];
  let hand_over = null;
  let running = true;
  let picture_open = false;
  let one_key = false;
  let stage = '';
  let typing_before_picture = false;
  // The session's protocol as the program gave it at its end: its text and its file's name.
  let protocol = null;
  let protocol_address = '';

  // The program key a keyboard event means, or null for one the page leaves to the browser.
  function KeyOf(event) {
    if (event.isComposing || event.keyCode === 229 || event.metaKey) return null;
    const modifiers = !event.ctrlKey && !event.altKey ? ''
      : event.ctrlKey && !event.altKey && !event.shiftKey ? 'Ctrl' : 'other';
    for (const row of kTakenKeys) {
      const held = row[0], name = row[1], key = row[2];
      if (held !== modifiers) continue;
      if (name === event.key || (held === 'Ctrl' && name === event.code)) {
        if (key === kBreak && name === 'KeyC' && !getSelection().isCollapsed) return null;
        return key;
      }
    }
    const characters = [...event.key];
    if (characters.length !== 1 || event.ctrlKey !== event.altKey) return null;
    const code_point = characters[0].codePointAt(0);
    return code_point >= 0x20 && code_point !== 0x7F ? code_point : null;
  }

  // Hands a key to the program, which runs on until it waits for the next one or ends.
  function Press(key) {
    if (!running) return;
    keys.push(key);
    if (!hand_over) return;
    const take = hand_over;
    hand_over = null;
    HandOver(take);
  }

  function HandOver(take) {
    try {
      take(keys.shift());
    } catch (error) {
      // The program's end comes back this way: it has been shown already.
      if (error instanceof ExitStatus) return;
      console.error(error);
      Fail(kCrash);
    }
  }

  // The keys go to the program without a click, also in a frame of another page.
  window.focus();
  document.addEventListener('keydown', (event) => {
    if (!running) return;
    // A focused button takes Enter and Space as its own press.
    if ((event.key === 'Enter' || event.key === ' ') && event.target.closest &&
        event.target.closest('button')) return;
    const key = KeyOf(event);
    if (key === null) return;
    event.preventDefault();
    Press(key);
  });

  // A phone's keyboard types into the field: its text arrives in beforeinput and input (and
  // composition) events rather than as keys. The field keeps one blank, so that a Backspace
  // always has something to delete; whatever changed it is taken as typed and the field reset.
  const kFieldText = ' ';
  function ResetField() {
    typing.value = kFieldText;
    typing.setSelectionRange(kFieldText.length, kFieldText.length);
  }
  // A line end of any kind is one Enter.
  function Type(text) {
    for (const character of text.replace(/\r\n?/g, '\n')) {
      Press(character === '\n' ? kEnter : character.codePointAt(0));
    }
  }
  // A paste goes to the exercise wherever the focus is on the page, the field included.
  document.addEventListener('paste', (event) => {
    if (!running || !event.clipboardData) return;
    event.preventDefault();
    Type(event.clipboardData.getData('text/plain'));
  });
  typing.addEventListener('beforeinput', (event) => {
    if (!running || event.isComposing || !event.cancelable) return;
    if (event.inputType === 'insertText' || event.inputType === 'insertReplacementText') {
      if (event.data === null) return;
      Type(event.data);
    } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      Press(kEnter);
    } else if (event.inputType === 'deleteContentBackward') {
      Press(kBackspace);
    } else if (!event.inputType.startsWith('history') && !event.inputType.startsWith('delete')) {
      return;  // a paste and the like: taken from the field on input
    }
    event.preventDefault();
  });
  typing.addEventListener('input', (event) => {
    if (event.isComposing) return;
    const text = typing.value;
    if (text.startsWith(kFieldText)) {
      Type(text.slice(kFieldText.length));
    } else if (kFieldText.startsWith(text)) {
      for (let i = text.length; i < kFieldText.length; ++i) Press(kBackspace);
    } else {
      Type(text.trim());
    }
    ResetField();
  });
  typing.addEventListener('compositionend', (event) => {
    Type(event.data || '');
    ResetField();
  });
  ResetField();

  // A tap on the console opens the phone's keyboard; text being selected stays selected.
  screen.addEventListener('click', () => {
    if (getSelection().isCollapsed) typing.focus({ preventScroll: true });
  });
  let pointer_type = '';
  let break_asked = 0;
  function TakeBackBreakQuestion() {
    clearTimeout(break_asked);
    break_asked = 0;
    buttons.break.textContent = kBreakLabel;
  }
  for (const button of Object.values(buttons)) {
    // The field keeps the focus, so that the phone's keyboard stays open.
    button.addEventListener('pointerdown', (event) => {
      pointer_type = event.pointerType;
      event.preventDefault();
    });
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      const tapped = pointer_type === 'touch' || pointer_type === 'pen';
      pointer_type = '';
      // A tap on the break button asks first: a second tap within a moment breaks. A mouse,
      // a keyboard and Ctrl+C break at once.
      if (button === buttons.break && tapped && !break_asked) {
        button.textContent = kBreakQuestion;
        break_asked = setTimeout(TakeBackBreakQuestion, kBreakQuestionMs);
        return;
      }
      if (button === buttons.break) TakeBackBreakQuestion();
      Press(kButtonKeys[button.dataset.key]);
    });
  }

  // The buttons that suit what the program waits for.
  function ShowControls() {
    const kind = picture_open ? 'picture' : one_key ? 'key' : 'line';
    const shown = kControls[kind];
    const asks_for_q = kind === 'key' && rows.length > 0 && rows[rows.length - 1].data.includes(kAsksForQ);
    for (const key of Object.keys(buttons)) {
      const hidden = !shown.keys.includes(key) || (key === 'q' && !asks_for_q);
      if (buttons[key].hidden === hidden) continue;
      // A focused button that goes gives the focus to the Enter button, not to the page.
      const focused = document.activeElement === buttons[key];
      buttons[key].hidden = hidden;
      if (focused) buttons.Enter.focus({ preventScroll: true });
    }
    if (buttons.Enter.textContent !== shown.enter) buttons.Enter.textContent = shown.enter;
    if (main.dataset.stage !== kind) main.dataset.stage = kind;
  }

  // The picture pressed and held shows the loupe beside the finger, the picture around the
  // pressed point magnified, until it is let go; a short tap does what Enter does.
  let press = null;
  const loupe_context = loupe.getContext('2d');
  // Drawn at the screen's own pixels, a whole number of them to each pixel of the picture, so
  // that the browser scales nothing and no colours blend.
  function ShowLoupe(x, y) {
    const ratio = devicePixelRatio || 1;
    const width = document.documentElement.clientWidth;
    const wanted_side = Math.min(kLoupeSides[1], Math.max(kLoupeSides[0], Math.min(width, innerHeight) / 2));
    const block = Math.ceil(kLoupeZoom * ratio - 1e-9);
    const pixels = Math.ceil(wanted_side * ratio / block);
    if (loupe.width !== pixels * block) {
      loupe.width = loupe.height = pixels * block;
      loupe.style.width = loupe.style.height = `${pixels * block / ratio}px`;
      loupe.dataset.pixels = String(pixels);
    }
    const box = picture.getBoundingClientRect();
    const centre_x = Math.floor((x - box.left) / box.width * picture.width);
    const centre_y = Math.floor((y - box.top) / box.height * picture.height);
    // The pressed pixel in the middle; black beyond the picture's edges.
    const corner = Math.floor(pixels / 2);
    loupe_context.imageSmoothingEnabled = false;
    loupe_context.fillStyle = '#000';
    loupe_context.fillRect(0, 0, loupe.width, loupe.height);
    loupe_context.drawImage(picture, centre_x - corner, centre_y - corner, pixels, pixels, 0, 0,
                            loupe.width, loupe.height);
    const loupe_side = pixels * block / ratio;
    // Beside the finger: where it fits, on the side with more room; above or below otherwise.
    const outer = loupe_side + 8;
    const places = [
      [x + kLoupeGap, y - outer / 2], [x - kLoupeGap - outer, y - outer / 2],
      [x - outer / 2, y - kLoupeGap - outer], [x - outer / 2, y + kLoupeGap],
    ];
    if (x > width / 2) places.unshift(places.splice(1, 1)[0]);
    const Inside = (place) => place[0] >= 0 && place[0] + outer <= width;
    const place = places.find(Inside) || places[0];
    const Snap = (at) => `${Math.round(at * ratio) / ratio}px`;
    loupe.style.left = Snap(place[0] + 4);
    loupe.style.top = Snap(Math.max(0, Math.min(place[1], innerHeight - outer)) + 4);
    loupe.hidden = false;
  }
  picture.addEventListener('pointerdown', (event) => {
    if (!picture_open || !event.isPrimary || event.button > 0) return;
    event.preventDefault();
    // The press's own times decide what it was: a page slow to see it let go still sees a tap.
    press = { x: event.clientX, y: event.clientY, at: event.timeStamp, id: event.pointerId,
              moved: false, timer: setTimeout(() => ShowLoupe(press.x, press.y), kTapMs) };
    if (picture.setPointerCapture) picture.setPointerCapture(event.pointerId);
  });
  picture.addEventListener('pointermove', (event) => {
    if (!press || event.pointerId !== press.id) return;
    if (!press.moved && Math.hypot(event.clientX - press.x, event.clientY - press.y) <= kTapSlop) return;
    press.moved = true;
    press.x = event.clientX;
    press.y = event.clientY;
    ShowLoupe(press.x, press.y);
  });
  function LetGo(event, cancelled) {
    if (!press || event.pointerId !== press.id) return;
    clearTimeout(press.timer);
    loupe.hidden = true;
    const tap = !cancelled && !press.moved && event.timeStamp - press.at < kTapMs;
    press = null;
    if (tap && picture_open) Press(kEnter);
  }
  picture.addEventListener('pointerup', (event) => LetGo(event, false));
  picture.addEventListener('pointercancel', (event) => LetGo(event, true));
  // A finger held on the picture looks through the loupe: no menu for it.
  picture.addEventListener('contextmenu', (event) => { if (press) event.preventDefault(); });

  // The console: a text node per row, so that only a changed row is told to a screen reader.
  const rows = [];
  let cursor_row = 0;
  let cursor_column = 0;
  function ShowRows(text) {
    const lines = text.split('\n');
    while (rows.length > lines.length) {
      const row = rows.pop();
      if (row.previousSibling) row.previousSibling.remove();  // the line feed before it
      row.remove();
    }
    lines.forEach((line, i) => {
      if (i === rows.length) {
        if (i > 0) console_text.append('\n');
        rows.push(document.createTextNode(''));
        console_text.append(rows[i]);
      }
      if (rows[i].data !== line) rows[i].data = line;
    });
  }

  // The cursor's place, read off the laid-out text (the console's lines wrap between words where
  // the page is narrow): behind the character before it, or at the start of its row. It is
  // placed once a frame, before the page is drawn, so that a key costs no layout of its own.
  let column_width = 0;
  let cursor_frame = 0;
  const range = document.createRange();
  function PlaceCursor() {
    cursor_frame = 0;
    if (screen.hidden) return;
    if (column_width === 0) {
      const probe = document.createElement('span');
      probe.style.cssText = 'position:absolute;visibility:hidden;width:100ch';
      screen.append(probe);
      column_width = probe.getBoundingClientRect().width / 100;
      probe.remove();
    }
    const origin = screen.getBoundingClientRect();
    const text_box = console_text.getBoundingClientRect();
    const line_height = parseFloat(getComputedStyle(console_text).lineHeight);
    // The top of the line box that a character's box lies in.
    const LineTop = (rect) => rect.top - (line_height - rect.height) / 2;
    let left = text_box.left + cursor_column * column_width;
    let top = text_box.top + cursor_row * line_height;
    const row = cursor_row < rows.length ? rows[cursor_row].data : '';
    if (row.length > 0) {
      const before = Math.min(cursor_column, row.length);
      range.setStart(rows[cursor_row], Math.max(0, before - 1));
      range.setEnd(rows[cursor_row], Math.max(1, before));
      const boxes = range.getClientRects();
      const box = before > 0 ? boxes[boxes.length - 1] : boxes[0];
      if (box) {
        left = (before > 0 ? box.right : box.left) + (cursor_column - before) * column_width;
        top = LineTop(box);
        if (left + column_width > text_box.right + 0.5) {
          left = text_box.left;
          top += line_height;
        }
      }
    } else {
      // An empty row: the line below the last one of the nearest row above with text.
      for (let above = Math.min(cursor_row, rows.length) - 1; above >= 0; --above) {
        if (rows[above].data.length === 0) continue;
        range.selectNodeContents(rows[above]);
        const boxes = range.getClientRects();
        if (boxes.length > 0) top = LineTop(boxes[boxes.length - 1]) + (cursor_row - above) * line_height;
        break;
      }
    }
    cursor.style.left = typing.style.left = `${left - origin.left}px`;
    typing.style.top = `${top - origin.top}px`;
    cursor.style.top = `${top - origin.top + line_height - 0.2 * parseFloat(getComputedStyle(screen).fontSize)}px`;
    // In sight above the controls on the page's bottom edge.
    cursor.style.scrollMarginBottom = `${controls.offsetHeight}px`;
    if (!picture_open) cursor.scrollIntoView({ block: 'nearest' });
  }
  function PlaceCursorSoon() {
    if (cursor_frame === 0) cursor_frame = requestAnimationFrame(PlaceCursor);
  }
  addEventListener('resize', () => {
    column_width = 0;
    PlaceCursorSoon();
  });

  function ShowStage(text) {
    let at = -1;
    let mode = typing.inputMode;
    for (const row of kStages) {
      const found = text.lastIndexOf(row[0]);
      if (found > at) {
        at = found;
        stage = row[1];
        mode = row[2];
      }
    }
    if (typing.inputMode !== mode) typing.inputMode = mode;
    const title = stage ? `${stage} — ${kExercise}` : kExercise;
    if (!picture_open && running && document.title !== title) document.title = title;
  }

  // The picture in the space the controls leave it, below them or beside them, whichever gives
  // the larger picture: at a whole number of the screen's own pixels to each of its pixels where
  // that fills at least 85 % of the space's binding side, else filling that side with blocks of
  // pixels that may differ by one screen pixel; on whole pixels of the screen.
  const kWholeEnough = 0.85;
  function PictureWidth(width, height, ratio) {
    const scale = Math.max(0, Math.min(width / picture.width, height / picture.height)) * ratio;
    const factor = Math.floor(scale);
    // Filling, a multiple of 4 screen pixels wide, so that its height is whole too.
    const device = factor >= 1 && factor >= kWholeEnough * scale ? factor * picture.width
      : Math.max(4, Math.floor(scale * picture.width / 4) * 4);
    return device / ratio;
  }
  // Zooming in makes the page's pixels larger on the screen: the window holds fewer of them and
  // the controls, of the same size in the page's pixels, take more of the screen, so that the
  // space left to the picture shrinks. The page cannot tell zoom from a denser screen (both only
  // raise devicePixelRatio), but a desktop's, whose primary pointer is fine, is at one screen
  // pixel a page pixel at 100 % zoom or not far above it. There the picture is never smaller than
  // it would be at one screen pixel a page pixel: the window's screen pixels, less the controls
  // at their size in page pixels laid out at that width. Where the space left at the present
  // ratio is smaller, the picture keeps that size with the controls below it, and the page
  // scrolls (the controls stay on its bottom edge, over the picture until it is scrolled to its
  // end). A phone's or a tablet's coarse pointer goes with a ratio of 2 or more at 100 %, where
  // such a floor would be larger than the space the controls leave: there the picture fills
  // that space, or keeps the size it had for the same window before the page was zoomed in
  // (below).
  const fine_pointer = matchMedia('(pointer: fine)');
  function PictureFloor(width, height, ratio) {
    if (!fine_pointer.matches || ratio <= 1) return 0;
    main.dataset.layout = 'beside';
    const beside = PictureWidth(width * ratio - controls.getBoundingClientRect().width, height * ratio, 1);
    main.dataset.layout = 'below';
    controls.style.width = `${width * ratio}px`;
    const below = PictureWidth(width * ratio, height * ratio - controls.getBoundingClientRect().height, 1);
    controls.style.width = '';
    return Math.max(beside, below) / ratio;
  }
  // Zoom leaves the window's size in screen pixels as it is, while turning the device, resizing
  // the window or opening an on-screen keyboard changes it; a phone's or a tablet's zoom is told
  // by nothing else. So, while the page is open, it keeps the largest picture it has drawn for
  // each window (in screen pixels, and the ratio it was drawn at), and zoomed in from that ratio
  // never draws it smaller for the same window: the page scrolls instead. At the same ratio the
  // picture fits its space again. The window's size in page pixels is whole, so that the same
  // window may differ by a page pixel in screen pixels; its height by a browser's bar that comes
  // and goes as the page scrolls.
  const kSameWindowHeight = 0.2;
  const drawn = [];
  function DrawnBefore(window_width, window_height, ratio) {
    let largest = 0;
    for (const entry of drawn) {
      if (entry.ratio < ratio && Math.abs(entry.width - window_width) <= ratio + 1e-6 &&
          Math.abs(entry.height - window_height) <= kSameWindowHeight * window_height) {
        largest = Math.max(largest, entry.picture);
      }
    }
    return largest / ratio;
  }
  function RememberDrawn(window_width, window_height, ratio, shown) {
    const same = drawn.find((entry) => entry.ratio === ratio && entry.width === window_width &&
                                       entry.height === window_height);
    if (same) same.picture = Math.max(same.picture, Math.round(shown * ratio));
    else drawn.push({ width: window_width, height: window_height, ratio, picture: Math.round(shown * ratio) });
  }
  function FitPicture() {
    if (picture.hidden) return;
    const ratio = devicePixelRatio || 1;
    picture.style.width = picture.style.height = '0px';
    picture.style.left = picture.style.top = '0px';
    const width = document.documentElement.clientWidth;
    const height = innerHeight;
    const window_width = innerWidth * ratio;
    const window_height = innerHeight * ratio;
    // Never wider than the window: the page scrolls down, not sideways.
    const floor = Math.max(PictureFloor(width, height, ratio),
                           Math.min(DrawnBefore(window_width, window_height, ratio),
                                    PictureWidth(width, Infinity, ratio)));
    main.dataset.layout = 'below';
    const below = PictureWidth(width, height - controls.getBoundingClientRect().height, ratio);
    main.dataset.layout = 'beside';
    const beside = PictureWidth(width - controls.getBoundingClientRect().width, height, ratio);
    if (beside <= below || floor > Math.max(beside, below)) main.dataset.layout = 'below';
    const shown = Math.max(beside, below, floor);
    picture.style.width = `${shown}px`;
    picture.style.height = `${shown * picture.height / picture.width}px`;
    RememberDrawn(window_width, window_height, ratio, shown);
    // Placed by the page, then moved by less than a pixel onto whole pixels of the screen: to
    // the nearest, but not towards the controls beside it or below it.
    const box = picture.getBoundingClientRect();
    const beside_controls = main.dataset.layout === 'beside';
    const Snap = (at, away) =>
      ((away ? Math.floor(at * ratio + 1e-6) : Math.round(at * ratio)) - at * ratio) / ratio;
    picture.style.left = `${Snap(box.left, beside_controls)}px`;
    picture.style.top = `${Snap(box.top + scrollY, !beside_controls)}px`;
  }
  addEventListener('resize', FitPicture);
  if (window.screen.orientation) window.screen.orientation.addEventListener('change', FitPicture);
  // A change of zoom or of screen changes the ratio of the screen's pixels to the page's.
  (function WatchRatio() {
    const query = matchMedia(`(resolution: ${devicePixelRatio}dppx)`);
    const Changed = () => {
      if (query.removeEventListener) query.removeEventListener('change', Changed);
      else query.removeListener(Changed);
      FitPicture();
      WatchRatio();
    };
    // Older browsers know only addListener.
    if (query.addEventListener) query.addEventListener('change', Changed);
    else query.addListener(Changed);
  })();

  // The end: said in a line (a live region, so that a screen reader says it too), then the
  // offer to start again. A page that failed says why in its status line instead.
  function End(line) {
    running = false;
    keys.length = 0;
    TakeBackBreakQuestion();
    cursor.hidden = true;
    controls.hidden = true;
    end_line.textContent = line;
    if (protocol) protocol_form.hidden = false;
    restart.hidden = false;
    document.title = `${kEnded} — ${kExercise}`;
    restart.focus();
    restart.scrollIntoView({ block: 'nearest' });
  }
  function Fail(message) {
    status.textContent = message;
    status.hidden = false;
    if (running) End('');
  }
  restart.addEventListener('click', () => location.reload());

  // The local date and time as the protocol gives it: "YYYY-MM-DD HH:MM:SS +ZZZZ".
  function LocalTime(date) {
    const Two = (number) => String(number).padStart(2, '0');
    const east = -Math.round(date.getTimezoneOffset());
    const offset = `${east < 0 ? '-' : '+'}${Two(Math.floor(Math.abs(east) / 60))}${Two(Math.abs(east) % 60)}`;
    return `${String(date.getFullYear()).padStart(4, '0')}-${Two(date.getMonth() + 1)}-` +
      `${Two(date.getDate())} ${Two(date.getHours())}:${Two(date.getMinutes())}:` +
      `${Two(date.getSeconds())} ${offset}`;
  }

  // A text in the protocol's double quotes: a quote and a backslash after a backslash, a
  // control character as \xHH.
  function Quoted(text) {
    const escaped = [...text].map((character) => {
      const code = character.codePointAt(0);
      if (code < 0x20 || code === 0x7F) return `\\x${code.toString(16).toUpperCase().padStart(2, '0')}`;
      return character === '"' || character === '\\' ? `\\${character}` : character;
    });
    return `"${escaped.join('')}"`;
  }

  // The protocol with the name from the field (its blanks at either end left out), saved as a
  // file: a download of the text from the page itself, which needs no server.
  const kNoStudent = '\nСтудент: ""\n';
  protocol_form.addEventListener('submit', (event) => {
    event.preventDefault();
    if (!protocol) return;
    const at = protocol.text.indexOf(kNoStudent);
    const text = at < 0 ? protocol.text : protocol.text.slice(0, at) +
      `\nСтудент: ${Quoted(student.value.trim())}\n` + protocol.text.slice(at + kNoStudent.length);
    if (protocol_address) URL.revokeObjectURL(protocol_address);
    protocol_address = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
    const link = document.createElement('a');
    link.href = protocol_address;
    link.download = `${protocol.file_stem}.txt`;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
  });

  Module.onExit = (code) => {
    console_text.dataset.exitCode = String(code);
    End(code in kEndReasons ? `${kEnded}: ${kEndReasons[code]}.` : `${kEnded}.`);
  };
  Module.onAbort = () => Fail(kCrash);
  // The program is in the page: it is compiled here, at once, so that its first prompt is in the
  // page's first picture on the screen; a browser that cannot is told so, without an error left
  // behind in the page. The program's bytes are in the page as a data: address in base64, which
  // the browser's own decoder reads where it has one.
  Module.instantiateWasm = (imports, receive) => {
    let instance;
    try {
      if (!webassembly) throw new Error('no WebAssembly');
      const base64 = wasmBinaryFile.slice(wasmBinaryFile.indexOf(',') + 1);
      const bytes = Uint8Array.fromBase64 ? Uint8Array.fromBase64(base64) : getBinary(wasmBinaryFile);
      instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), imports);
    } catch (error) {
      console.error(error);
      Fail(kLoadFailure);
      return {};
    }
    // The runtime starts the program once its own script has run to its end.
    receive(instance);
    return {};
  };
  // Without WebAssembly the runtime is let on only as far as compiling, which then fails in words.
  const webassembly = typeof WebAssembly === 'object' && typeof WebAssembly.instantiate === 'function';
  if (!webassembly) window.WebAssembly = { RuntimeError: Error };
  Module.onRuntimeInitialized = ((prepare) => () => {
    status.hidden = true;
    screen.hidden = false;
    controls.hidden = false;
    if (prepare) prepare();
  })(Module.onRuntimeInitialized);

  return {
    localTime: () => LocalTime(new Date()),
    keepProtocol: (text, file_stem) => { protocol = { text, file_stem }; },
    whenKey: (take, alone) => {
      one_key = alone;
      ShowControls();
      if (keys.length > 0) {
        take(keys.shift());
      } else {
        hand_over = take;
      }
    },
    breakPending: () => keys.includes(kBreak),
    discardKeys: () => { keys.length = 0; },
    showConsole: (text, row, column) => {
      ShowRows(text);
      cursor_row = row;
      cursor_column = column;
      ShowStage(text);
      PlaceCursorSoon();
    },
    openPicture: (title) => {
      picture_open = true;
      typing_before_picture = document.activeElement === typing;
      picture.setAttribute('aria-label', title);
      document.title = `${title} — ${kExercise}`;
      const context = picture.getContext('2d');
      context.fillStyle = '#000';
      context.fillRect(0, 0, picture.width, picture.height);
      screen.hidden = true;
      picture.hidden = false;
      hint.textContent = touch ? 'Чтобы продолжить, нажмите Enter или коснитесь картинки; ' +
                                 'чтобы рассмотреть, держите палец на картинке.'
                               : 'Чтобы продолжить, нажмите Enter; чтобы рассмотреть, держите ' +
                                 'на картинке нажатой кнопку мыши.';
      hint.hidden = false;
      ShowControls();
      FitPicture();
      // A picture larger than the window's space begins at its top.
      scrollTo(0, 0);
    },
    putPicture: (rgba, width, height, text) => {
      picture.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
      picture.setAttribute('aria-label', text);
      picture_words.textContent = text;
      // A blank apart from the words, inside the hint's span: the region holds nothing once both
      // are emptied.
      picture_hint.textContent = ' ' + hint.textContent;
    },
    closePicture: () => {
      picture_open = false;
      if (press) clearTimeout(press.timer);
      press = null;
      loupe.hidden = true;
      picture.hidden = true;
      hint.hidden = true;
      picture_words.textContent = picture_hint.textContent = '';
      delete main.dataset.layout;
      screen.hidden = false;
      PlaceCursorSoon();
      // Back from the picture, a phone's keyboard opens again where it was open before.
      if (typing_before_picture && running) typing.focus({ preventScroll: true });
      ShowStage(rows.map((row) => row.data).join('\n'));
    },
    // For the page's tests: what a keyboard event gives the program.
    keyOf: KeyOf,
    takenKeys: kTakenKeys,
  };
})();
