#!/usr/bin/env bash
# Channel-load benchmark, run by hand: builds bench-channel and the stand-in server, then lets three
# scripted students replay ENTRIES (default 40000) channel entries of a busy lesson into the whole
# client under Xvfb, pinned to two cores, and prints its memory and GUI-thread figures with the
# targets (memory after the warm-up < 10 MB per 10,000 entries, from the troughs of the web
# engine's collection cycle, with the last sample against the warm-up's beside it; GUI time per
# entry at the end within 1.5x that near entry 1,000). Exit status 0 when both are met, 2 when one is missed.
# With FLOOD=roster or FLOOD=visitors it runs bench-flood instead: the real client started from the
# portal into a lesson of 5,000 pupils while an in-process stand-in pushes it 100 frames of 100,000
# roster signals, two a second (roster), or 20,000 unknown visitors coming online within 2 s
# (visitors); it prints the client's resident memory before, at the peak and 30 s after, and the
# longest stretch its GUI thread stayed away from its event loop (pinged every 100 ms). Extra
# options go to bench-flood in FLOOD_ARGS (e.g. "--program /path/to/another/build/bin/voren").
# CORES (default 0,1) names the two cores the replay runs on.
# Usage: [ENTRIES=N] [PACE_MS=MS] [CORES=A,B] scripts/bench-channel.sh [BUILD_DIR]
#        FLOOD=roster|visitors [FLOOD_ARGS=...] scripts/bench-channel.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build}")   # absolute: the script changes folder
if [ -n "${FLOOD:-}" ]; then
  "$here/scripts/build.sh" "$build" bench-flood >/dev/null
  # shellcheck disable=SC2086
  QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    "$build/bin/bench-flood" --mode "$FLOOD" ${FLOOD_ARGS:-}
  exit $?
fi
# 40,000 entries span several of the engine's collection cycles (one every 10,000-14,000 entries),
# so the memory figure's last third holds a trough; 20,000 can end between two.
entries=${ENTRIES:-40000}
pace=${PACE_MS:-3}
cores=${CORES:-0,1}
out=${OUT:-$build/bench/channel-$(date +%Y-%m-%d-%H%M%S)}
"$here/scripts/build.sh" "$build" bench-channel standin-server >/dev/null
mkdir -p "$out"
echo "replaying $entries entries ($pace ms apart) on cores $cores; the client's log goes to $out/client.log"
cd "$out"
QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 taskset -c "$cores" \
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  "$build/bin/bench-channel" --entries "$entries" --pace-ms "$pace" 2> "$out/client.log"
