#!/bin/sh
# SPDX-License-Identifier: MIT
# Tries the set-up commands as a new user would, and then the Debian package as a school's lab
# installs it.
#
# The set-up: a minimal Debian bookworm with nothing but make, git and ca-certificates, a clone
# of the repository's committed state, then
#   1. `make run` with piped input, which installs only the run packages and must configure and
#      build with them alone (the first set-up a student makes),
#   2. `make test`,
#   3. `make run` again after the tests, in the same clone,
#   4. `make deb`, which builds the package.
# The package: another minimal bookworm, with nothing but what debootstrap puts there, then
#   5. `apt-get install ./grating_<version>_<architecture>.deb`,
#   6. grating started from /tmp in xterm as a VT340 (sixel pictures) on a virtual X server of
#      this machine's: its prompt, and its first picture on the screen pixel for pixel,
#   7. grating-key and grating-pictures, whose overview picture is the one the screen must show,
#   8. `apt-get remove grating`, after which none of the package's files may be left.
# Ends with one line: the result and the time taken. Needs root, debootstrap and the network
# (a few hundred MB), and for the package Xvfb, xterm, xdotool, xwd and python3 on this machine;
# not part of CI.
#
# usage: tools/fresh-debian-check.sh [REPOSITORY [REF]]   the set-up, then its package
#        tools/fresh-debian-check.sh --package DEB        the package DEB only
#   REPOSITORY defaults to the repository this script is in, REF to its HEAD.
#   FRESH_CHECK_DIR names the folder the temporary machines are made in (default /var/tmp);
#   JOBS is passed on to make. The whole output is kept in $FRESH_CHECK_DIR/fresh-debian-check.log.
set -eu

script_dir=$(cd "$(dirname "$0")" && pwd)
package_only=""
if [ "${1:-}" = "--package" ]; then
  package_only=$(readlink -f "${2:-}")
  shift 2 || shift $#
fi
repository=${1:-$(cd "$script_dir/.." && pwd)}
ref=${2:-HEAD}
parent=${FRESH_CHECK_DIR:-/var/tmp}
jobs=${JOBS:-$(nproc)}
started=$(date +%s)

Elapsed() {
  seconds=$(( $(date +%s) - $1 ))
  printf '%d min %02d s' $((seconds / 60)) $((seconds % 60))
}

# The result, written as the very last line when the script ends, whichever way it ends.
result=""
Finish() {
  result=$1
}

work=""
log=""
mounts=""
pids=""

# Every mount is remembered, undone in reverse order, and the folder is removed only when nothing
# is mounted under it any more.
Mount() {
  target=$1
  shift
  mount "$@" "$target"
  mounts="$target $mounts"
}
Cleanup() {
  status=$?
  trap - EXIT INT TERM HUP
  for pid in $pids; do
    kill "$pid" 2>/dev/null || true
  done
  for target in $mounts; do
    umount "$target" 2>/dev/null || umount -l "$target" 2>/dev/null || true
  done
  if [ -n "$log" ] && [ -f "$log" ]; then cp "$log" "$parent/fresh-debian-check.log"; fi
  if [ -z "$work" ]; then
    :
  elif grep -q " $work/" /proc/mounts; then
    echo "fresh-debian-check: still mounted under $work, left in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  if [ -z "$result" ]; then
    if [ "$status" -eq 0 ]; then status=1; fi
    result="FAIL (stopped with exit code $status)"
  fi
  echo "fresh-debian-check: $result in $(Elapsed "$started")"
  exit "$status"
}
trap Cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

if [ "$(id -u)" -ne 0 ]; then
  Finish "FAIL (needs root for debootstrap, mount and chroot)"
  exit 1
fi
if ! command -v debootstrap >/dev/null 2>&1; then
  Finish "FAIL (debootstrap is not installed: apt-get install debootstrap)"
  exit 1
fi
if [ -n "$package_only" ]; then
  case "$package_only" in
    *.deb) [ -f "$package_only" ] || { Finish "FAIL (no package $package_only)"; exit 1; } ;;
    *) Finish "FAIL (--package needs the .deb file to install)"; exit 1 ;;
  esac
else
  commit=$(git -C "$repository" rev-parse --verify "$ref^{commit}") || {
    Finish "FAIL ($repository has no commit $ref)"
    exit 1
  }
fi
for tool in Xvfb xterm xdotool xwd python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    Finish "FAIL ($tool is not installed; tools/install-packages.sh test brings it)"
    exit 1
  fi
done

# "URI SUITE" for every Debian entry of the machine's own apt sources, in both formats.
AptSources() {
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk '$1 == "deb" { i = 2; if ($i ~ /^\[/) while ($i !~ /\]$/) i++; if ($i ~ /^\[/ || $i ~ /\]$/) i++;
                       print $i, $(i + 1) }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'function flush() { if (types ~ /(^| )deb( |$)/) { n = split(uris, u, " "); m = split(suites, s, " ");
                                for (a = 1; a <= n; a++) for (b = 1; b <= m; b++) print u[a], s[b] }
                            types = uris = suites = "" }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         tolower($1) == "types:" { sub(/^[^:]*:[ \t]*/, ""); types = $0 }
         tolower($1) == "uris:" { sub(/^[^:]*:[ \t]*/, ""); uris = $0 }
         tolower($1) == "suites:" { sub(/^[^:]*:[ \t]*/, ""); suites = $0 }
         END { flush() }' "$file"
  done
}
sources=$(AptSources | awk '$2 ~ /^bookworm(-updates|-security|\/updates)?$/' | sort -u)
mirror=$(echo "$sources" | awk '$2 == "bookworm" { print $1; exit }')
if [ -z "$mirror" ]; then
  Finish "FAIL (no bookworm mirror in /etc/apt/sources.list or /etc/apt/sources.list.d)"
  exit 1
fi

mkdir -p "$parent"
work=$(mktemp -d "$parent/fresh-debian-check.XXXXXX")
root=$work/root
log=$work/log
: >"$log"

Step() {
  echo "== $* ($(Elapsed "$started"))"
}

# A minimal bookworm in the folder $1 with the packages $2 (a comma-separated list, or empty),
# the machine's own apt sources, and /proc, /dev, /tmp and /run of its own.
NewMachine() {
  machine=$1
  Step "debootstrap bookworm from $mirror into $machine"
  if ! debootstrap --variant=minbase ${2:+--include=$2} bookworm "$machine" "$mirror" \
      >>"$log" 2>&1; then
    tail -20 "$log"
    Finish "FAIL (debootstrap)"
    exit 1
  fi
  echo "$sources" | awk '{ print "deb", $1, $2, "main" }' >"$machine/etc/apt/sources.list"
  cp -L /etc/resolv.conf "$machine/etc/resolv.conf"
  # Certificate authorities this machine's administrator added (a proxy of the site's own, say)
  # are trusted there too, as they would be on any machine of that network.
  if [ -x "$machine/usr/sbin/update-ca-certificates" ] &&
      ls /usr/local/share/ca-certificates/*.crt >/dev/null 2>&1; then
    cp /usr/local/share/ca-certificates/*.crt "$machine/usr/local/share/ca-certificates/"
    chroot "$machine" update-ca-certificates >>"$log" 2>&1
  fi

  Mount "$machine/proc" -t proc proc
  Mount "$machine/dev" -t tmpfs -o mode=755,nosuid dev
  for node in null zero full random urandom tty; do
    touch "$machine/dev/$node"
    Mount "$machine/dev/$node" --bind "/dev/$node"
  done
  mkdir -p "$machine/dev/pts" "$machine/dev/shm"
  Mount "$machine/dev/pts" -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
  ln -s pts/ptmx "$machine/dev/ptmx"
  ln -s /proc/self/fd "$machine/dev/fd"
  ln -s /proc/self/fd/0 "$machine/dev/stdin"
  ln -s /proc/self/fd/1 "$machine/dev/stdout"
  ln -s /proc/self/fd/2 "$machine/dev/stderr"
  Mount "$machine/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev shm
  Mount "$machine/tmp" -t tmpfs -o mode=1777,nosuid tmp
  Mount "$machine/run" -t tmpfs -o mode=755,nosuid run
}

# A command on the lab machine $lab, from /tmp, with a clean environment.
InLab() {
  chroot "$lab" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive /bin/sh -c "cd /tmp && $1"
}

# Waits up to $1 seconds for the command $2 to succeed, trying twice a second.
WaitFor() {
  tries=$(( $1 * 2 ))
  while ! eval "$2" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.5
  done
}

# The package $1 on a fresh machine of its own: installed, run, removed.
PackageCheck() {
  deb=$1
  name=$(basename "$deb")
  lab=$work/lab
  NewMachine "$lab" ""
  cp "$deb" "$lab/tmp/$name"
  chmod 644 "$lab/tmp/$name"

  Step "apt-get install ./$name, on a machine with only debootstrap's minimal set"
  if ! InLab "apt-get update -qq && apt-get install -y -qq ./$name" >"$work/install.out" 2>&1; then
    cat "$work/install.out" >>"$log"
    tail -30 "$work/install.out"
    return 1
  fi
  cat "$work/install.out" >>"$log"
  InLab "dpkg-query -L grating" >"$work/files"
  echo "installed: $(grep -c . "$work/files") paths;" \
    "$(InLab "dpkg-query -W -f='\${Depends}' grating")"

  Step "grating-key and grating-pictures from /tmp"
  if ! InLab "grating-key 0.3 --csv" >"$work/key.out" 2>&1 ||
      ! grep -q "^0.3,4,зеленый,1,546,0.0329570900,3.30,5.460,3.25,3.50,5.385,5.794,0.3000000000001819$" \
        "$work/key.out"; then
    head -5 "$work/key.out"
    return 1
  fi
  if ! InLab "grating-pictures 0.3 /tmp/pictures" >"$work/pictures.out" 2>&1; then
    cat "$work/pictures.out"
    return 1
  fi
  for picture in overview filter-1 filter-2 filter-3 filter-4 filter-5 filter-6; do
    [ -s "$lab/tmp/pictures/$picture.png" ] || { echo "no /tmp/pictures/$picture.png"; return 1; }
  done
  echo "grating-key: the green line's first order at 0.0329570900 m; grating-pictures: 7 pictures"

  Step "grating from /tmp in xterm as a VT340 on a virtual X server"
  display=90
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
  done
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >>"$log" 2>&1 &
  pids="$! $pids"
  export DISPLAY=":$display"
  if ! WaitFor 20 "xdotool getdisplaygeometry"; then
    echo "Xvfb does not start on :$display"
    return 1
  fi
  # The program runs on the lab machine; only the terminal is this machine's.
  xterm -ti vt340 -geometry 110x40 -l -lf "$work/xterm.log" -e chroot "$lab" /usr/bin/env -i \
    HOME=/root PATH=/usr/bin:/bin LANG=C.UTF-8 TERM=xterm \
    /bin/sh -c 'cd /tmp && grating; echo $? >/tmp/grating-exit-code' >>"$log" 2>&1 &
  pids="$! $pids"
  if ! WaitFor 20 "grep -q 'Введите фокусное расстояние линзы' '$work/xterm.log'"; then
    echo "no prompt in the terminal"
    return 1
  fi
  echo "prompt: $(grep -o 'Введите фокусное расстояние линзы[^:]*:' "$work/xterm.log" | head -1)"
  window=$(xdotool search --class xterm | head -1)
  xdotool windowfocus "$window"
  xdotool type --delay 20 0.3
  xdotool key Return
  if ! WaitFor 30 "xwd -root -silent >'$work/shot.xwd' &&
      '$script_dir/screen-shows-picture.py' '$work/shot.xwd' '$lab/tmp/pictures/overview.png'"; then
    "$script_dir/screen-shows-picture.py" "$work/shot.xwd" "$lab/tmp/pictures/overview.png" || true
    return 1
  fi
  echo "first picture: $("$script_dir/screen-shows-picture.py" "$work/shot.xwd" \
    "$lab/tmp/pictures/overview.png")"
  xdotool key ctrl+c
  if ! WaitFor 10 "[ -s '$lab/tmp/grating-exit-code' ]" ||
      [ "$(cat "$lab/tmp/grating-exit-code")" != 255 ]; then
    echo "Ctrl-C did not end grating with 255: $(cat "$lab/tmp/grating-exit-code" 2>/dev/null)"
    return 1
  fi
  echo "Ctrl-C on the picture: exit code 255"

  Step "apt-get remove grating"
  if ! InLab "apt-get remove -y -qq grating" >>"$log" 2>&1; then
    tail -20 "$log"
    return 1
  fi
  # What the package held and is still there: a file, or a folder that no other package owns.
  left=""
  while read -r path; do
    [ "$path" = /. ] && continue
    if [ -e "$lab$path" ] && { [ ! -d "$lab$path" ] || ! InLab "dpkg-query -S '$path'" >/dev/null 2>&1; }; then
      left="$left $path"
    fi
  done <"$work/files"
  if [ -n "$left" ] || InLab "dpkg-query -W -f='\${Status}' grating" 2>/dev/null | grep -q installed; then
    echo "left after the removal:$left"
    return 1
  fi
  echo "removed: none of the $(grep -c . "$work/files") paths is left"
}

if [ -n "$package_only" ]; then
  if ! PackageCheck "$package_only"; then
    Finish "FAIL (the package on a fresh machine)"
    exit 1
  fi
  Finish "PASS $(basename "$package_only") installed, run and removed on a fresh bookworm"
  exit 0
fi

NewMachine "$root" make,git,ca-certificates
bare_kb=$(du -skx "$root" | cut -f1)

Step "clone $repository at $commit"
git clone -q --no-hardlinks "$repository" "$root/root/grating"
git -C "$root/root/grating" checkout -q --detach "$commit"

# A command in the clone, with a clean environment: no display, no terminal that shows images.
InChroot() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 JOBS="$jobs" NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt \
    /bin/sh -c "cd /root/grating && $1"
}

# Piped input ends the focal length dialogue with an accepted value; the first picture then finds
# neither a desktop nor an image terminal, so the program says so and ends with 1, which make
# passes on. Empty input ends the program at its first prompt with 255, of which make says nothing.
RunChecks() {
  if InChroot "printf '0.3\n' | make run" >"$work/run.out" 2>&1; then
    status=0
  else
    status=$?
  fi
  cat "$work/run.out" >>"$log"
  if [ "$status" -ne 2 ] || ! grep -q "Введите фокусное расстояние линзы" "$work/run.out" ||
      ! grep -q "BGI Error: Graphics not initialized (use InitGraph)" "$work/run.out" ||
      ! grep -q "Error 1" "$work/run.out"; then
    tail -30 "$work/run.out"
    echo "(make ended with $status)"
    return 1
  fi
  if ! InChroot "make run </dev/null" >"$work/run.out" 2>&1; then
    tail -30 "$work/run.out"
    return 1
  fi
  if grep -q "^make" "$work/run.out"; then
    grep "^make" "$work/run.out"
    return 1
  fi
}

Step "make run, on a machine with only make, git and ca-certificates"
phase=$(date +%s)
if ! RunChecks; then
  Finish "FAIL (make run on the fresh machine)"
  exit 1
fi
run_time=$(Elapsed "$phase")
run_kb=$(du -skx "$root" | cut -f1)
build_kb=$(du -skx "$root/root/grating/build-run" | cut -f1)
archives_kb=$(du -skx "$root/var/cache/apt/archives" | cut -f1)
for package in libgtest-dev libbenchmark-dev xvfb; do
  # shellcheck disable=SC2016
  if chroot "$root" dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    Finish "FAIL (make run installed $package, which only the tests need)"
    exit 1
  fi
done
echo "first set-up (make run): $run_time; disk $(( (run_kb - bare_kb) / 1024 )) MB in all," \
  "of it $(( build_kb / 1024 )) MB build-run/ and $(( archives_kb / 1024 )) MB downloaded packages" \
  "in /var/cache/apt/archives"

Step "make test"
phase=$(date +%s)
if ! InChroot "make test" >>"$log" 2>&1; then
  grep -E "tests passed|FAILED|\*\*\*|Error" "$log" | tail -40
  Finish "FAIL (make test)"
  exit 1
fi
# A test that skips itself here lacks something that the package lists should have brought.
if grep -q "tests did not run" "$log"; then
  grep -A20 "tests did not run" "$log"
  Finish "FAIL (make test skipped tests on the fresh machine)"
  exit 1
fi
grep -E "tests passed" "$log" | tail -3
echo "make test: $(Elapsed "$phase")"

Step "make run after make test"
if ! RunChecks; then
  Finish "FAIL (make run after make test)"
  exit 1
fi

Step "make deb"
if ! InChroot "make deb" >>"$log" 2>&1; then
  tail -30 "$log"
  Finish "FAIL (make deb)"
  exit 1
fi
deb=$(ls "$root"/root/grating/build-deb/grating_*.deb)
echo "package: $(basename "$deb"), $(( $(stat -c %s "$deb") / 1024 )) KB"

if ! PackageCheck "$deb"; then
  Finish "FAIL (the package on a fresh machine)"
  exit 1
fi

Finish "PASS make run + make test + make run + make deb, and the package installed, run and removed on fresh bookworms"
