#!/bin/sh
# SPDX-License-Identifier: MIT
# tools/install-packages.sh with stand-ins on PATH for sudo, id, dpkg-query, dpkg and apt-get, so
# that nothing is installed whatever happens and no account is needed:
#   install_packages_test.sh <source folder>
# 1. A user whom sudo refuses, and one for whom sudo wants a password with no terminal: the set-up
#    names every missing package, what sudo said and the administrator's command, in Russian and
#    English, fails, and calls neither apt-get nor dpkg.
# 2. A user whom sudo lets in: one line a step, the download size, apt's output only in the log.
# 3. At a terminal: sudo's own words on the screen, its last one in the refusal, or the install.
set -u
script="$1/tools/install-packages.sh"
work=$(mktemp -d /tmp/grating-install-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

bin="$work/bin"
mkdir -p "$bin"
calls="$work/calls"
: >"$calls"
# Everyone is an ordinary user, and no package is installed.
printf '#!/bin/sh\n[ "$1" = -u ] && echo 1000 || exec /usr/bin/id "$@"\n' >"$bin/id"
printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
# dpkg and apt-get record each call; apt-get prints like apt: much output, and for --print-uris
# two files of 1.5 MB and 0.5 MB.
printf '#!/bin/sh\necho "dpkg $*" >>"%s"\n[ "$1" = --print-foreign-architectures ] || exit 0\n' \
  "$calls" >"$bin/dpkg"
cat >"$bin/apt-get" <<STANDIN
#!/bin/sh
echo "apt-get \$*" >>"$calls"
case "\$*" in
  *--print-uris*)
    echo "'http://deb.example/a.deb' a.deb 1500000 SHA256:00"
    echo "'http://deb.example/b.deb' b.deb 500000 SHA256:11" ;;
  *) i=0; while [ \$i -lt 900 ]; do echo "Unpacking package \$i ..."; i=\$((i + 1)); done ;;
esac
STANDIN
chmod +x "$bin"/*

sudo_standin() {
  case "$1" in
    refuses) printf '#!/bin/sh\necho "alice is not in the sudoers file." >&2\nexit 1\n' ;;
    password) printf '#!/bin/sh\n[ "$1" = -n ] && echo "sudo: a password is required" >&2\nexit 1\n' ;;
    allows) printf '#!/bin/sh\n[ "$1" = -n ] && shift\nexec "$@"\n' ;;
    # Asked at a terminal: a wrong password twice, or the right one.
    wrong-password) printf '#!/bin/sh\n[ "$1" = -n ] && { echo "sudo: a password is required" >&2; exit 1; }\necho "Sorry, try again." >&2\necho "sudo: 2 incorrect password attempts" >&2\nexit 1\n' ;;
    right-password) printf '#!/bin/sh\ncase "$1" in -n) echo "sudo: a password is required" >&2; exit 1 ;; -v) exit 0 ;; esac\nexec "$@"\n' ;;
  esac >"$bin/sudo"
  chmod +x "$bin/sudo"
}

for mode in run test; do
  for sudo_mode in refuses password; do
    sudo_standin "$sudo_mode"
    : >"$calls"
    PATH="$bin:$PATH" sh "$script" "$mode" "$work/log-$mode" </dev/null >"$work/out" 2>"$work/err"
    status=$?
    what="$mode, sudo $sudo_mode"
    [ "$status" -ne 0 ] || fail "$what: exit code 0"
    grep -q "Не хватает пакетов Debian" "$work/err" || fail "$what: no Russian message"
    grep -q "Missing Debian packages" "$work/err" || fail "$what: no English message"
    grep -q "An administrator (root) must run this command" "$work/err" || fail "$what: no command"
    # What sudo said, not a guess at why.
    case $sudo_mode in
      refuses) said="alice is not in the sudoers file." ;;
      password) said="sudo: a password is required" ;;
    esac
    grep -qF "sudo отказал: «$said», а спросить пароль негде (нет терминала)" "$work/err" ||
      fail "$what: sudo's reason not given in Russian"
    grep -qF "sudo refused: \"$said\", and there is no terminal" "$work/err" ||
      fail "$what: sudo's reason not given in English"
    for package in g++ cmake libsdl2-dev libpng-dev; do
      grep "^Пакеты / packages:" "$work/err" | grep -q " $package\( \|$\)" ||
        fail "$what: $package not named"
    done
    grep -q "^  .*apt-get update && apt-get install -y --no-install-recommends .*libpng-dev" \
      "$work/err" || fail "$what: no apt-get install command"
    if [ "$mode" = test ]; then
      grep -q "^  dpkg --add-architecture arm64 && apt-get update" "$work/err" ||
        fail "$what: the command lacks the arm64 architecture"
    fi
    grep -q "^dpkg --add-architecture\|^apt-get" "$calls" && fail "$what: tried to install: $(cat "$calls")"
    [ -e "$work/log-$mode" ] && fail "$what: made a log folder"
    [ "$failures" -eq 0 ] || { cat "$work/err"; break 2; }
  done
done

sudo_standin allows
: >"$calls"
PATH="$bin:$PATH" sh "$script" run "$work/build-run" </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "allowed: exit code $status: $(cat "$work/err")"
lines=$(wc -l <"$work/out")
[ "$lines" -le 8 ] || fail "allowed: $lines lines of output"
grep -q "загрузить / to download: 2 пакетов / packages, 2.0 МБ / MB" "$work/out" ||
  fail "allowed: no download size"
grep -q "^Подробности / full output: $work/build-run/install-packages.log$" "$work/out" ||
  fail "allowed: the log's path is not printed"
[ "$(grep -c "^Unpacking package" "$work/build-run/install-packages.log")" -eq 1800 ] ||
  fail "allowed: the log lacks apt's output"
grep -q "Unpacking" "$work/out" "$work/err" && fail "allowed: apt's output on the screen"
grep -q "^apt-get install -y -q --no-install-recommends g++ cmake make" "$calls" ||
  fail "allowed: no install call"

# 3. At a terminal (script(1) gives the set-up one), sudo asks for the password itself: what it
#    says stays on the screen, and a refusal names sudo's last word.
at_terminal() {
  script -qec "PATH='$bin:$PATH' sh '$script' run '$work/tty-run'" /dev/null </dev/null >"$work/out" 2>&1
}
sudo_standin wrong-password
: >"$calls"
at_terminal
grep -q "^Sorry, try again" "$work/out" || fail "terminal: sudo's words not shown"
grep -qF "sudo отказал: «sudo: 2 incorrect password attempts»." "$work/out" ||
  fail "terminal: sudo's reason not given in Russian"
grep -qF "sudo refused: \"sudo: 2 incorrect password attempts\"." "$work/out" ||
  fail "terminal: sudo's reason not given in English"
grep -q "^apt-get" "$calls" && fail "terminal, refused: tried to install"
sudo_standin right-password
: >"$calls"
at_terminal
grep -q "^apt-get install -y -q --no-install-recommends g++ cmake make" "$calls" ||
  fail "terminal, password given: no install call: $(cat "$work/out")"

if [ "$failures" -ne 0 ]; then
  echo "--- output"; cat "$work/out"; echo "--- errors"; cat "$work/err"
  exit 1
fi
echo "all cases passed"
