#!/bin/sh
# SPDX-License-Identifier: MIT
# The figures of the pictures inside the terminal: encoding (Google Benchmark), encoding and
# showing in xterm as a VT340 and in kitty on a virtual X server of its own, and the start-up by
# how the terminal answers the probe, and Ctrl-C during a picture for a terminal far larger than
# any screen.
#   bench/terminal_image_bench.sh <build folder>
set -eu
build=$(cd "${1:?usage: $0 <build folder>}" && pwd)
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/bench/terminal_image_bench"
echo
"$build/bench/terminal_image_bench_start" 10
echo
"$build/bench/huge_picture_break_bench" 10
echo

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
show="$build/bench/terminal_image_bench_show"
timeout 60 xterm -ti vt340 -geometry 110x40 -e "$show" sixel "$work/sixel.txt" 10
timeout 60 kitty --config NONE -o initial_window_width=720 -o initial_window_height=560 \
  "$show" kitty "$work/kitty.txt" 10
cat "$work/sixel.txt" "$work/kitty.txt"
