#!/bin/sh
# SPDX-License-Identifier: MIT
# run_fuzzer.sh <fuzzer> <seed corpus> <work folder> <seconds>
# Runs one fuzz target from its seeds (and <seed corpus>.dict, if there is one); new inputs go to
# the work folder, a crash to its artifacts. Exits non-zero when the target found a fault.
set -eu
fuzzer=$1 seeds=$2 work=$3 seconds=$4
mkdir -p "$work/corpus" "$work/artifacts"
set -- -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/"
if [ -f "$seeds.dict" ]; then set -- "$@" -dict="$seeds.dict"; fi
exec "$fuzzer" "$@" "$work/corpus" "$seeds"
