#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts the exercise in its own folder, ../lib/grating from this script, where it finds its
# graphics driver file: nothing in the folder it is started from is read.
#
# With --from-menu first (the desktop entry's command), the menu starts this without a terminal:
# it opens one (x-terminal-emulator) and runs itself in it, or, on a desktop without one, shows
# the student why nothing opens (a notification or a dialog). In the terminal, the window stays
# open after a failure until Enter is pressed, so that the message can be read; after the
# exercise's own end (0) or the break key (255) it closes at once.
set -e
from_menu=false
if [ "${1:-}" = "--from-menu" ]; then
  from_menu=true
  shift
fi
script=$(readlink -f "$0")
folder=$(dirname "$script")/../lib/grating
if ! $from_menu; then
  cd "$folder"
  exec ./grating "$@"
fi

# The message is this script's own text: nothing from outside goes into a command.
show_message() {
  title="Дифракционная решётка"
  text="Для работы нужен эмулятор терминала, а на этом рабочем столе его нет.
Установите его (например: sudo apt install xterm) или запустите grating из терминала.
The exercise needs a terminal emulator, and this desktop has none.
Install one (for example: sudo apt install xterm) or run grating from a terminal."
  printf '%s\n' "$text" >&2
  if command -v notify-send >/dev/null 2>&1 && notify-send -- "$title" "$text" 2>/dev/null; then
    return 0
  elif command -v zenity >/dev/null 2>&1 && zenity --error --title="$title" --text="$text" 2>/dev/null; then
    return 0
  elif command -v kdialog >/dev/null 2>&1 && kdialog --title "$title" --error "$text" 2>/dev/null; then
    return 0
  elif command -v xmessage >/dev/null 2>&1; then
    xmessage -center -- "$text" 2>/dev/null || true
  fi
}

# --in-terminal marks the run inside the terminal opened here, which is never opened twice.
in_terminal=false
if [ "${1:-}" = "--in-terminal" ]; then
  in_terminal=true
  shift
fi
if ! [ -t 0 ] || ! [ -t 1 ]; then
  if ! $in_terminal && command -v x-terminal-emulator >/dev/null 2>&1; then
    exec x-terminal-emulator -e "$script" --from-menu --in-terminal "$@"
  fi
  show_message
  exit 1
fi

status=0
if cd "$folder"; then
  ./grating "$@" || status=$?
else
  status=$?
fi
case $status in
  0 | 255) exit "$status" ;;
esac
printf '\n%s\n' "Нажмите Enter, чтобы закрыть окно."
read -r _ || true
exit "$status"
