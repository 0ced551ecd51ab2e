#!/bin/sh
# Installs the Debian packages that are missing for "run" (build and start), "deb" (build the
# Debian package) or "test" (also everything the tests need). Says what it installs.
set -eu

# Running: the compiler and build tools, the window program's SDL (with the decoration plugin that
# gives a window its title bar under Wayland; it is only recommended), zlib for terminal pictures,
# libpng for the teacher's pictures.
run_packages="g++ cmake make libsdl2-dev zlib1g-dev libdecor-0-plugin-1-cairo libpng-dev"
# Testing: xfonts-base holds xterm's default font, without which xterm does not start.
test_packages="$run_packages libgtest-dev libbenchmark-dev libx11-dev xvfb weston libegl-mesa0 \
  libgl1-mesa-dri xdotool x11-apps x11-utils xfonts-base \
  libsixel-bin xterm kitty tmux screen clang libclang-rt-14-dev libgmp-dev libmpfr-dev pkg-config python3 \
  dpkg-dev lintian desktop-file-utils"
# The aarch64 cross build and its tests under qemu-user: the cross compiler, GoogleTest's sources,
# and the target's own libraries from Debian's arm64 packages.
test_packages="$test_packages g++-aarch64-linux-gnu qemu-user-static googletest \
  zlib1g-dev:arm64 libpng-dev:arm64"
# Packaging: dpkg-shlibdeps, dpkg-buildflags and dpkg-deb.
deb_packages="$run_packages dpkg-dev"
# The web page: built with emscripten, tested in Chromium driven from Node.js.
web_packages="cmake make emscripten"
test_packages="$test_packages $web_packages chromium nodejs"
# npm comes with some builds of Node.js; Debian's own has it in a package of its own.
command -v npm >/dev/null 2>&1 || test_packages="$test_packages npm"

case "${1:-run}" in
  run) wanted=$run_packages ;;
  test) wanted=$test_packages ;;
  deb) wanted=$deb_packages ;;
  web) wanted=$web_packages ;;
  *) echo "usage: $0 run|test|deb|web" >&2; exit 2 ;;
esac

missing=""
for package in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "These Debian packages are missing:$missing" >&2
  echo "Installing them needs root, and sudo is not here. As root, run:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends$missing" >&2
  echo "then run this command again." >&2
  exit 1
fi

echo "Installing the missing Debian packages:$missing"
case "$missing" in
  *:arm64*) dpkg --print-foreign-architectures | grep -qx arm64 || $sudo dpkg --add-architecture arm64 ;;
esac
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
