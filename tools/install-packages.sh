#!/bin/sh
# Installs the Debian packages that are missing for "run" (build and start) or "test" (also
# everything the tests need). Says what it installs.
set -eu

run_packages="g++ cmake make libsdl2-dev zlib1g-dev"
test_packages="$run_packages libgtest-dev libbenchmark-dev libx11-dev xvfb weston libegl-mesa0 \
  libgl1-mesa-dri xdotool x11-apps x11-utils \
  libsixel-bin xterm kitty tmux screen clang libclang-rt-14-dev libgmp-dev python3"
# The web page: built with emscripten, tested in Chromium driven from Node.js.
web_packages="cmake make emscripten"
test_packages="$test_packages $web_packages chromium nodejs"

case "${1:-run}" in
  run) wanted=$run_packages ;;
  test) wanted=$test_packages ;;
  web) wanted=$web_packages ;;
  *) echo "usage: $0 run|test|web" >&2; exit 2 ;;
esac

missing=""
for package in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing the missing Debian packages:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing
