#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts the exercise in its own folder, ../lib/grating from this script, where it finds its
# graphics driver file: nothing in the folder it is started from is read.
#
# With --from-menu first (the desktop entry's command), the terminal window that the menu opened
# stays open after a failure until Enter is pressed, so that the message can be read; after the
# exercise's own end (0) or the break key (255) it closes at once.
set -e
from_menu=false
if [ "${1:-}" = "--from-menu" ]; then
  from_menu=true
  shift
fi
folder=$(dirname "$(readlink -f "$0")")/../lib/grating
if ! $from_menu; then
  cd "$folder"
  exec ./grating "$@"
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
