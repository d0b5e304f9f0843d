#!/usr/bin/env bash
# Start-up benchmark, run by hand: the real client launched from the portal through the stand-in
# server straight into a lesson (signed in by token), under Xvfb (1920x1080) pinned with the X
# server to two cores (CORES, default 0,1). Each run measures from outside the longest stretch the
# client's GUI thread spends away from its event loop, from the process's start until its lecture
# window has settled: bench-startup pings the client's launch command server every 20 ms and takes
# the longest wait for an answer (short of the stretch by less than 20 ms; "gap", the longest time
# between two answers with a ping waiting, bounds it from above). RUNS (default 5) runs; prints
# each run's stretches over 100 ms (ms since the start, wait, and the GUI thread's CPU time in it:
# on a busy machine a stretch lasts longer than the work in it), then the median and the largest of
# the runs' longest waits and the target (no stretch over 500 ms). Exit status 0 when the largest
# meets the target, 2 when not.
# Logs stay in OUT (default BUILD/bench/startup-<date-time>); SKIP_BUILD=1 uses the build as it is;
# PROGRAM=PATH runs that client program instead of BUILD/bin/voren (an older build's copy placed in
# BUILD/bin, to compare two under the same load).
# Usage: [RUNS=N] [CORES=LIST] [SKIP_BUILD=1] [PROGRAM=PATH] scripts/bench-startup.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build}")   # absolute: the script changes folder
runs=${RUNS:-5}
cores=${CORES:-0,1}
target=500
out=${OUT:-$build/bench/startup-$(date +%Y-%m-%d-%H%M%S)}

[ "${SKIP_BUILD:-0}" = 1 ] || "$here/scripts/build.sh" "$build" bench-startup >/dev/null
mkdir -p "$out"
cd "$out"
for index in $(seq "$runs"); do
  log="$out/run-$index.log"
  code=0
  QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 \
    taskset -c "$cores" xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    "$build/bin/bench-startup" --out "$out" --name "run-$index" ${PROGRAM:+--program "$PROGRAM"} > "$log" 2> "$out/run-$index.err" || code=$?
  figure() { sed -n "s/^bench: $1=//p" "$log" | tail -n 1; }
  if [ "$code" -ne 0 ]; then
    echo "run $index failed with exit code $code (see $log and $out/run-$index.err)"
    continue
  fi
  echo "run $index: longest wait $(figure longest_wait_ms) ms at $(figure longest_wait_at_ms) ms" \
    "(gap $(figure longest_gap_ms) ms, GUI thread on a core $(figure longest_wait_cpu_ms) ms of it); lesson opened at $(figure lesson_opened_ms) ms," \
    "first answer at $(figure first_answer_ms) ms"
  sed -n 's/^bench: stretch /    stretch /p' "$log"
done

waits=$(for index in $(seq "$runs"); do sed -n 's/^bench: longest_wait_ms=//p' "$out/run-$index.log"; done | sort -n)
count=$(printf '%s\n' "$waits" | grep -c . || true)
echo
echo "cores: $(nproc) online, pinned to $cores; $count of $runs runs measured"
if [ "$count" -eq 0 ]; then
  echo "no figures: see the logs in $out"
  exit 1
fi
median=$(printf '%s\n' "$waits" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
largest=$(printf '%s\n' "$waits" | tail -n 1)
verdict=$(awk -v m="$largest" -v t="$target" 'BEGIN { print (m <= t) ? "met" : "MISSED" }')
echo "longest stretch of the GUI thread: median $median ms, max $largest ms (target <= $target ms): $verdict"
echo "logs: $out"
[ "$verdict" = met ] || exit 2
