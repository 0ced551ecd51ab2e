// The page around the program: the text console, the picture, the keyboard and the end.
// The program's key reads get a character's code point (0 and up), the break key (-1) or a
// function or cursor key (-2 minus its scan code), as a terminal would give them.
Module.gratingPage = (() => {
  const kBreak = -1;
  const Extended = (scan_code) => -2 - scan_code;
  const kNamedKeys = { Enter: 13, Backspace: 8, Tab: 9, Escape: 27, Cancel: kBreak };
  const kScanCodes = {
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
    F11: 133, F12: 134, Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77,
    End: 79, ArrowDown: 80, PageDown: 81, Insert: 82, Delete: 83,
  };

  const screen = document.getElementById('screen');
  const console_text = document.getElementById('console');
  const cursor = document.getElementById('cursor');
  const picture = document.getElementById('picture');
  const ended = document.getElementById('ended');
  const restart = document.getElementById('restart');
  const context = picture.getContext('2d');

  const keys = [];
  let wake_up = null;
  let running = true;

  // The key a keyboard event means, or null for one the program does not take.
  function KeyOf(event) {
    if (event.metaKey) return null;
    if (event.ctrlKey && !event.altKey) {
      // Ctrl and a letter: its control character, whatever the keyboard layout; Ctrl-C breaks.
      const letter = /^Key([A-Z])$/.exec(event.code);
      if (letter) return letter[1] === 'C' ? kBreak : letter[1].charCodeAt(0) - 64;
      return event.key === 'Cancel' ? kBreak : null;
    }
    if (event.key in kNamedKeys) return kNamedKeys[event.key];
    if (event.key in kScanCodes) return Extended(kScanCodes[event.key]);
    const characters = [...event.key];
    if (characters.length === 1 && !(event.altKey && !event.ctrlKey)) {
      return characters[0].codePointAt(0);
    }
    return null;
  }

  // The keys go to the program without a click, also in a frame of another page.
  window.focus();
  document.addEventListener('keydown', (event) => {
    if (!running) return;
    const key = KeyOf(event);
    if (key === null) return;
    event.preventDefault();
    keys.push(key);
    if (wake_up) {
      const wake = wake_up;
      wake_up = null;
      wake();
    }
  });

  function FitPicture() {
    const factor = Math.max(1, Math.floor(Math.min(innerWidth / picture.width,
                                                   innerHeight / picture.height)));
    picture.style.width = `${picture.width * factor}px`;
    picture.style.height = `${picture.height * factor}px`;
  }
  addEventListener('resize', FitPicture);
  FitPicture();

  function End() {
    running = false;
    keys.length = 0;
    cursor.hidden = true;
    ended.hidden = false;
    restart.focus();
  }
  restart.addEventListener('click', () => location.reload());

  Module.onExit = (code) => {
    console_text.dataset.exitCode = String(code);
    End();
  };
  Module.onAbort = End;

  return {
    nextKey: async () => {
      while (keys.length === 0) await new Promise((resolve) => { wake_up = resolve; });
      return keys.shift();
    },
    breakPending: () => keys.includes(kBreak),
    discardKeys: () => { keys.length = 0; },
    showConsole: (text, row, column) => {
      console_text.textContent = text;
      cursor.style.left = `${column}ch`;
      cursor.style.top = `${(row + 1) * 1.2 - 0.2}em`;
    },
    openPicture: (title) => {
      picture.setAttribute('aria-label', title);
      context.fillStyle = '#000';
      context.fillRect(0, 0, picture.width, picture.height);
      screen.hidden = true;
      picture.hidden = false;
    },
    putPicture: (rgba, width, height) => {
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    },
    closePicture: () => {
      picture.hidden = true;
      screen.hidden = false;
    },
  };
})();
