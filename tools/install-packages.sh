#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages that are missing for "run" (build and start), "deb" (build the
# Debian package), "web" (build the web page) or "test" (also everything the tests need):
#   tools/install-packages.sh run|test|deb|web [LOG_FOLDER]
# Prints one line a step and the size to download; apt's own output goes to
# LOG_FOLDER/install-packages.log (by default in the build folder of that command). Where the
# packages cannot be installed (not root, and sudo missing, refused or wanting a password that
# cannot be asked for), it names them, what sudo said, and the command an administrator must
# run, and fails.
set -eu

# ---- The packages, by command -------------------------------------------------------------

# Running: the compiler and build tools, the window program's SDL (with the decoration plugin that
# gives a window its title bar under Wayland; it is only recommended), zlib for terminal pictures,
# libpng for the teacher's pictures, libxlsxwriter for their workbooks, cairo and pango with a
# Cyrillic font for the students' forms.
run_packages="g++ cmake make libsdl2-dev zlib1g-dev libdecor-0-plugin-1-cairo libpng-dev \
  libxlsxwriter-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core"
# Testing: xfonts-base holds xterm's default font, without which xterm does not start; locales
# holds the sources from which the tests make KOI8-R and CP1251 locales of their own; unzip and
# poppler-utils read the teacher's workbooks and forms back.
test_packages="$run_packages libgtest-dev libbenchmark-dev libx11-dev xvfb weston libegl-mesa0 \
  libgl1-mesa-dri xdotool x11-apps x11-utils xfonts-base \
  libsixel-bin xterm kitty tmux screen clang libgmp-dev libmpfr-dev pkg-config python3 \
  dpkg-dev lintian desktop-file-utils locales unzip poppler-utils"
# The aarch64 cross build and its tests under qemu-user: the cross compiler, GoogleTest's sources,
# and the target's own libraries from Debian's arm64 packages.
test_packages="$test_packages g++-aarch64-linux-gnu qemu-user-static googletest \
  zlib1g-dev:arm64 libpng-dev:arm64"
# Packaging: dpkg-shlibdeps, dpkg-buildflags and dpkg-deb.
deb_packages="$run_packages dpkg-dev"
# The web page: built with emscripten, tested in Chromium and Firefox driven from Node.js.
web_packages="cmake make emscripten"
test_packages="$test_packages $web_packages chromium firefox-esr nodejs"
# npm comes with some builds of Node.js; Debian's own has it in a package of its own.
command -v npm >/dev/null 2>&1 || test_packages="$test_packages npm"

# The fuzz targets' sanitizer runtime is that of the clang version Debian's clang stands for: from
# clang itself once it is there, else from the package lists; nothing while neither knows it.
clang_runtime() {
  version=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\)\..*/\1/p' | head -n 1)
  [ -n "$version" ] || version=$(apt-cache depends clang 2>/dev/null |
    sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
  [ -z "$version" ] || echo "libclang-rt-$version-dev"
}

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# ---- What is missing ----------------------------------------------------------------------

case "${1:-run}" in
  run) wanted=$run_packages build_folder=build-run ;;
  test) wanted="$test_packages $(clang_runtime)" build_folder=build ;;
  deb) wanted=$deb_packages build_folder=build-deb ;;
  web) wanted=$web_packages build_folder=build-web ;;
  *) echo "usage: $0 run|test|deb|web [LOG_FOLDER]" >&2; exit 2 ;;
esac
log_folder=${2:-$(dirname "$0")/../$build_folder}

missing=""
for package in $wanted; do
  is_installed "$package" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

# The one command that installs them, as root.
command="apt-get update && apt-get install -y --no-install-recommends$missing"
case "$missing" in
  *:arm64*) dpkg --print-foreign-architectures 2>/dev/null | grep -qx arm64 ||
    command="dpkg --add-architecture arm64 && $command" ;;
esac

# ---- Whether this user may install them -----------------------------------------------------

cannot_install() {
  {
    echo
    echo "Не хватает пакетов Debian, а установить их отсюда нельзя: $1."
    echo "Missing Debian packages that cannot be installed from here: $2."
    echo
    echo "Пакеты / packages:$missing"
    echo
    echo "Администратор (root) должен выполнить эту команду, после чего повторите свою:"
    echo "An administrator (root) must run this command, then run yours again:"
    echo
    echo "  $command"
    echo
  } >&2
  exit 1
}

# What sudo said when it refused: its last line, or its exit code when it said nothing.
sudo_reason() {
  reason=$(printf '%s\n' "$1" | sed -n 's/^[[:space:]]*//; s/[[:space:]]*$//; /./p' | tail -n 1)
  [ -n "$reason" ] || reason="exit code $2"
  printf '%s' "$reason"
}

if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif ! command -v sudo >/dev/null 2>&1; then
  cannot_install "нужны права root, а sudo нет" "it needs root, and sudo is not here"
elif said=$(sudo -n true 2>&1); then
  sudo="sudo"
else
  status=$?
  if [ -t 0 ]; then
    # sudo asks for the password itself; what it says goes to the screen as ever and is kept.
    echo "Для установки пакетов нужен пароль sudo / sudo's password is needed to install packages:"
    kept=$(mktemp)
    # sudo's errors go through tee (4, the pipe), its output where ours goes (3), and its exit
    # code into a file of its own.
    { { if sudo -v 2>&4 >&3 3>&- 4>&-; then echo 0; else echo $?; fi >"$kept.status"; } 4>&1 |
      tee "$kept" >&2; } 3>&1
    status=$(cat "$kept.status" 2>/dev/null || echo 1)
    said=$(cat "$kept")
    rm -f "$kept" "$kept.status"
    if [ "$status" -eq 0 ]; then
      sudo="sudo"
    else
      reason=$(sudo_reason "$said" "$status")
      cannot_install "sudo отказал: «$reason»" "sudo refused: \"$reason\""
    fi
  else
    reason=$(sudo_reason "$said" "$status")
    cannot_install "sudo отказал: «$reason», а спросить пароль негде (нет терминала)" \
      "sudo refused: \"$reason\", and there is no terminal to ask for a password"
  fi
fi

# ---- Installing, a line a step ----------------------------------------------------------------

mkdir -p "$log_folder"
log=$(cd "$log_folder" && pwd)/install-packages.log
: >"$log"
echo "Установка недостающих пакетов Debian / Installing the missing Debian packages:$missing"
echo "Подробности / full output: $log"

step() {
  echo "$1" >>"$log"
  echo "$1"
  shift
  if ! "$@" >>"$log" 2>&1; then
    echo "Не удалось, см. $log / Failed, see $log:" >&2
    tail -n 15 "$log" >&2
    exit 1
  fi
}

apt_get() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }

case "$command" in
  "dpkg --add-architecture"*)
    step "- добавление архитектуры arm64 / adding the arm64 architecture" \
      $sudo dpkg --add-architecture arm64 ;;
esac
step "- обновление списков пакетов / updating the package lists" apt_get update
# The clang runtime, where only the fresh lists name it.
if [ "${1:-run}" = test ]; then
  runtime=$(clang_runtime)
  case " $wanted " in
    *" $runtime "*) ;;
    *) [ -z "$runtime" ] || is_installed "$runtime" || missing="$missing $runtime" ;;
  esac
fi
# The packages to fetch, with their dependencies, and their size: apt-get --print-uris gives
# one line a file, 'URI' name size hash.
# shellcheck disable=SC2086
uris=$(apt_get install -y --no-install-recommends --print-uris -qq $missing 2>>"$log") || uris=""
echo "$uris" >>"$log"
echo "$uris" | awk 'substr($1, 1, 1) == "\047" { n++; bytes += $3 }
  END { printf "- загрузить / to download: %d пакетов / packages, %.1f МБ / MB\n", n, bytes / 1e6 }'
# shellcheck disable=SC2086
step "- загрузка и установка / downloading and installing" \
  apt_get install -y -q --no-install-recommends $missing
echo "Готово / Done."
