// SPDX-License-Identifier: MIT
// The page around the program: the text console, the picture, the keyboard (a desktop's, a
// phone's and the page's own key buttons), loading and the end. It is written for the runtime's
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
  const kButtonKeys = { Enter: kEnter, Backspace: kBackspace, Escape: 27, break: kBreak };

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
  const picture_text = element('picture-text');
  const key_buttons = element('keys');
  const ended = element('ended');
  const restart = element('restart');
  const touch = matchMedia('(any-pointer: coarse)').matches || navigator.maxTouchPoints > 0;

  const keys = [];
  let hand_over = null;
  let running = true;
  let picture_open = false;
  let stage = '';
  let typing_before_picture = false;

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
  function Type(text) {
    for (const character of text) Press(character === '\n' ? kEnter : character.codePointAt(0));
  }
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
  // A tap on the picture does what Enter does there.
  picture.addEventListener('click', () => { if (picture_open) Press(kEnter); });
  for (const button of key_buttons.querySelectorAll('button[data-key]')) {
    // The field keeps the focus, so that the phone's keyboard stays open.
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => Press(kButtonKeys[button.dataset.key]));
  }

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

  // The cursor's place: the console's lines wrap at the width of the page, one character a
  // column, so that a row takes as many lines as its length needs. It is placed once a frame,
  // before the page is drawn, so that a key costs no layout of the page of its own.
  let column_width = 0;
  let cursor_frame = 0;
  function PlaceCursor() {
    cursor_frame = 0;
    if (column_width === 0) {
      const probe = document.createElement('span');
      probe.style.cssText = 'position:absolute;visibility:hidden;width:100ch';
      screen.append(probe);
      column_width = probe.getBoundingClientRect().width / 100;
      probe.remove();
    }
    const columns = Math.max(1, Math.floor(console_text.clientWidth / column_width + 0.01));
    let line = 0;
    for (let row = 0; row < cursor_row; ++row) {
      line += Math.max(1, Math.ceil((row < rows.length ? rows[row].data.length : 0) / columns));
    }
    line += Math.floor(cursor_column / columns);
    const column = cursor_column % columns;
    cursor.style.left = typing.style.left = `${column}ch`;
    cursor.style.top = `${(line + 1) * 1.2 - 0.2}em`;
    typing.style.top = `${line * 1.2}em`;
    if (!screen.hidden && !picture_open) cursor.scrollIntoView({ block: 'nearest' });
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

  // The picture as large as the window takes it at a whole number of the screen's own pixels to
  // each of its pixels, placed on whole pixels of the screen; where not even one fits, smaller.
  function FitPicture() {
    if (picture.hidden) return;
    const ratio = devicePixelRatio || 1;
    // The height the rest of the page takes, measured with the picture out of the way.
    picture.style.width = picture.style.height = '0px';
    picture.style.left = picture.style.top = '0px';
    let others = 0;
    for (const shown of [hint, key_buttons, ended]) {
      if (shown.hidden) continue;
      const box = shown.getBoundingClientRect();
      others = Math.max(others, box.bottom + scrollY + parseFloat(getComputedStyle(shown).marginBottom));
    }
    const width = document.documentElement.clientWidth;
    const height = Math.max(1, innerHeight - Math.ceil(others));
    const factor = Math.floor(Math.min(width * ratio / picture.width, height * ratio / picture.height));
    const shown = factor >= 1 ? picture.width * factor / ratio
                              : Math.min(width, height * picture.width / picture.height);
    picture.style.width = `${shown}px`;
    picture.style.height = `${shown * picture.height / picture.width}px`;
    // Centred by the page, then moved by less than a pixel onto whole pixels of the screen.
    const box = picture.getBoundingClientRect();
    const Snap = (at) => (Math.round(at * ratio) - at * ratio) / ratio;
    picture.style.left = `${Snap(box.left)}px`;
    picture.style.top = `${Snap(box.top + scrollY)}px`;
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

  function End() {
    running = false;
    keys.length = 0;
    cursor.hidden = true;
    key_buttons.hidden = true;
    ended.hidden = false;
    document.title = `Упражнение окончено — ${kExercise}`;
    restart.focus();
  }
  function Fail(message) {
    status.textContent = message;
    status.hidden = false;
    if (running) End();
  }
  restart.addEventListener('click', () => location.reload());

  Module.onExit = (code) => {
    console_text.dataset.exitCode = String(code);
    End();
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
    key_buttons.hidden = false;
    if (prepare) prepare();
  })(Module.onRuntimeInitialized);

  return {
    whenKey: (take) => {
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
      hint.textContent = touch ? 'Чтобы продолжить, нажмите Enter или коснитесь картинки.'
                               : 'Чтобы продолжить, нажмите Enter.';
      hint.hidden = false;
      FitPicture();
    },
    putPicture: (rgba, width, height, text) => {
      picture.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
      picture.setAttribute('aria-label', text);
      picture_text.textContent = `${text} ${hint.textContent}`;
    },
    closePicture: () => {
      picture_open = false;
      picture.hidden = true;
      hint.hidden = true;
      picture_text.textContent = '';
      screen.hidden = false;
      // Back from the picture, a phone's keyboard opens again where it was open before.
      if (typing_before_picture && running) typing.focus({ preventScroll: true });
      ShowStage(rows.map((row) => row.data).join('\n'));
    },
    // For the page's tests: what a keyboard event gives the program.
    keyOf: KeyOf,
    takenKeys: kTakenKeys,
  };
})();
