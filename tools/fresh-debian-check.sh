#!/bin/sh
# Tries the two set-up commands as a new user would: a minimal Debian bookworm with nothing but
# make, git and ca-certificates, a clone of the repository's committed state, then
#   1. `make run` with piped input, which installs only the run packages and must configure and
#      build with them alone (the first set-up a student makes),
#   2. `make test`,
#   3. `make run` again after the tests, in the same clone.
# Ends with one line: the result and the time taken. Needs root, debootstrap and the network
# (a few hundred MB); not part of CI.
#
# usage: tools/fresh-debian-check.sh [REPOSITORY [REF]]
#   REPOSITORY defaults to the repository this script is in, REF to its HEAD.
#   FRESH_CHECK_DIR names the folder the temporary machine is made in (default /var/tmp);
#   JOBS is passed on to make. The whole output is kept in $FRESH_CHECK_DIR/fresh-debian-check.log.
set -eu

script_dir=$(cd "$(dirname "$0")" && pwd)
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
commit=$(git -C "$repository" rev-parse --verify "$ref^{commit}") || {
  Finish "FAIL ($repository has no commit $ref)"
  exit 1
}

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
Step() {
  echo "== $* ($(Elapsed "$started"))"
}

Step "debootstrap bookworm from $mirror into $root"
if ! debootstrap --variant=minbase --include=make,git,ca-certificates bookworm "$root" "$mirror" \
    >"$log" 2>&1; then
  tail -20 "$log"
  Finish "FAIL (debootstrap)"
  exit 1
fi
bare_kb=$(du -skx "$root" | cut -f1)

echo "$sources" | awk '{ print "deb", $1, $2, "main" }' >"$root/etc/apt/sources.list"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

Mount "$root/proc" -t proc proc
Mount "$root/dev" -t tmpfs -o mode=755,nosuid dev
for node in null zero full random urandom tty; do
  touch "$root/dev/$node"
  Mount "$root/dev/$node" --bind "/dev/$node"
done
mkdir -p "$root/dev/pts" "$root/dev/shm"
Mount "$root/dev/pts" -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
Mount "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev shm
Mount "$root/tmp" -t tmpfs -o mode=1777,nosuid tmp
Mount "$root/run" -t tmpfs -o mode=755,nosuid run

Step "clone $repository at $commit"
git clone -q --no-hardlinks "$repository" "$root/root/grating"
git -C "$root/root/grating" checkout -q --detach "$commit"

# A command in the clone, with a clean environment: no display, no terminal that shows images.
InChroot() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 JOBS="$jobs" /bin/sh -c "cd /root/grating && $1"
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

Finish "PASS make run + make test + make run on a fresh bookworm"
