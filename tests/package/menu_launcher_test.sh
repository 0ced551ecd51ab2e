#!/bin/sh
# SPDX-License-Identifier: MIT
# packaging/grating.sh started as the menu starts it (--from-menu, with no terminal), with
# stand-ins on PATH for the terminal emulator and the message tools, each recording its words:
#   menu_launcher_test.sh <source folder>
# 1. With x-terminal-emulator: it runs the script itself in it (-e, the script's own path).
# 2. Without one: the student is shown why (a notification, or a dialog where notify-send fails),
#    the exit code is 1, and no terminal is looked for again from inside one.
set -u
script="$1/packaging/grating.sh"
work=$(mktemp -d /tmp/grating-menu-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Only the stand-ins and the tools the script needs are on PATH: no terminal or message tool of
# this machine's is found.
bin="$work/bin"
mkdir -p "$bin"
for tool in readlink dirname; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
standin() {  # name, exit code: records each call's words one a line, then a blank line
  printf '#!/bin/sh\nfor word in "$@"; do printf "%%s\\n" "$word"; done >>"%s/%s.calls"\necho >>"%s/%s.calls"\nexit %s\n' \
    "$work" "$1" "$work" "$1" "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}
run() { PATH="$bin" /bin/sh "$script" "$@" </dev/null >"$work/out" 2>"$work/err"; }

# 1. A terminal emulator.
standin x-terminal-emulator 0
run --from-menu
status=$?
[ "$status" -eq 0 ] || fail "terminal: exit code $status"
expected=$(printf '%s\n' -e "$(readlink -f "$script")" --from-menu --in-terminal)
[ "$(cat "$work/x-terminal-emulator.calls" 2>/dev/null)" = "$expected" ] ||
  fail "terminal: called with [$(cat "$work/x-terminal-emulator.calls" 2>/dev/null)]"
rm -f "$bin/x-terminal-emulator" "$work"/*.calls

# 2. None: a notification; where it fails, a dialog; already inside the terminal opened for it,
#    no terminal again.
check_message() {  # what, tool
  [ "$status" -eq 1 ] || fail "$1: exit code $status"
  grep -q "нужен эмулятор терминала" "$work/$2.calls" 2>/dev/null || fail "$1: $2 not called with the message"
  grep -q "needs a terminal emulator" "$work/err" || fail "$1: no message on standard error"
}
standin notify-send 0
standin zenity 0
run --from-menu
status=$?
check_message "no terminal" notify-send
[ -e "$work/zenity.calls" ] && fail "no terminal: a dialog besides the notification"
rm -f "$work"/*.calls

standin notify-send 1
run --from-menu
status=$?
check_message "no notifications" zenity
grep -q "^--error$" "$work/zenity.calls" || fail "no notifications: zenity not asked for an error dialog"
rm -f "$work"/*.calls

standin notify-send 0
standin x-terminal-emulator 0
run --from-menu --in-terminal
status=$?
check_message "inside the terminal" notify-send
[ -e "$work/x-terminal-emulator.calls" ] && fail "inside the terminal: another terminal opened"

if [ "$failures" -ne 0 ]; then
  echo "--- output"; cat "$work/out"; echo "--- errors"; cat "$work/err"
  exit 1
fi
echo "all cases passed"
