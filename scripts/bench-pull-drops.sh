#!/usr/bin/env bash
# Student-stream drop benchmark, run by hand: the client's engine (bench-engine) streams SECONDS
# (default 30) of 1280x720 at 30 fps to nginx's RTMP module on two cores while our "tq_ffmpeg_rtmp"
# pulls a student's 640x360 stream into the lower right corner. Two runs: the student's stream
# steady, then dropping every UP seconds (default 4) for AWAY seconds (default 1). The student's
# drop and return reach the engine as the lecture window hears them (the student stops speaking,
# then speaks again): the pull is disconnected while it waits for the stream, and connected again.
# Prints libobs's lagged frames of both runs and how long the pull source's settings updates held
# up the graphics thread. Logs stay in OUT (default BUILD/bench/pull-drops-<date-time>).
# Usage: scripts/bench-pull-drops.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build}")   # the runs change folder
seconds=${SECONDS_TO_STREAM:-30}
up=${UP:-4}
away=${AWAY:-1}
cores=0,1
out=${OUT:-$build/bench/pull-drops-$(date +%Y-%m-%d-%H%M%S)}

[ -d "$here/third_party/obs-modules/bin" ] || "$here/scripts/fetch-obs-modules.sh"
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" >/dev/null
else
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
fi
cmake --build "$build" -j "${VOREN_JOBS:-$(nproc)}" --target bench-engine

mkdir -p "$out"
mkfifo "$out/events"
exec 4<>"$out/events"   # held open for the whole run: the engine never reads an end
nginx_pid=
student_pid=
cleanup() {
  [ -n "$student_pid" ] && kill "$student_pid" 2>/dev/null || true
  kill "$nginx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
source "$here/scripts/rtmp-ingest.sh"
start_rtmp_ingest "$out/nginx"
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=1 -frames:v 1 "$out/picture.png"

# The student: a moving test picture with a tone, published in real time; with drops it is
# stopped every UP seconds and published again AWAY seconds later, telling the engine "stop" and
# "speak" through the events FIFO (file descriptor 4).
student() {   # student KEY DROPS(0|1)
  local key=$1 drops=$2
  (
    publisher=
    trap '[ -n "$publisher" ] && kill "$publisher" 2>/dev/null; exit 0' TERM
    first=1
    while :; do
      ffmpeg -nostdin -loglevel error -re -f lavfi -i testsrc2=size=640x360:rate=30 -f lavfi -i sine=frequency=440 \
        -c:v libx264 -preset veryfast -g 30 -c:a aac -f flv "rtmp://127.0.0.1:$port/live/$key" &
      publisher=$!
      [ $first = 1 ] || echo speak >&4
      first=0
      if [ "$drops" = 0 ]; then
        wait "$publisher" || true
        exit 0
      fi
      sleep "$up" & wait $! || true
      kill "$publisher" 2>/dev/null || true
      wait "$publisher" 2>/dev/null || true
      publisher=
      echo stop >&4
      sleep "$away" & wait $! || true
    done
  ) &
  student_pid=$!
}

run() {   # run NAME DROPS
  local name=$1 drops=$2
  student "$name-student" "$drops"
  sleep 3
  mkdir -p "$out/$name-config" "$out/$name-work"
  echo "streaming ${seconds} s on cores $cores, the student's stream $([ "$drops" = 1 ] && echo "dropping every $up s for $away s" || echo steady) ..."
  local code=0
  (cd "$out/$name-work" && XDG_CONFIG_HOME="$out/$name-config" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 \
    taskset -c "$cores" xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    "$build/bin/bench-engine" --url "rtmp://127.0.0.1:$port/live" --key "$name" --picture "$out/picture.png" \
    --seconds "$seconds" --pull "rtmp://127.0.0.1:$port/live/$name-student" --pull-source tq_ffmpeg_rtmp \
    --pull-events "$out/events") > "$out/$name.log" 2>&1 || code=$?
  [ "$code" -eq 0 ] || echo "the $name run failed with exit code $code (see $out/$name.log)"
  kill "$student_pid" 2>/dev/null || true
  wait "$student_pid" 2>/dev/null || true
  student_pid=
}
run steady 0
run dropping 1

figure() { sed -n "s/^bench: $2=//p" "$out/$1.log" | tail -n 1; }
keys=(stream_seconds frames_rendered frames_lagged_streaming frames_skipped_streaming frames_dropped
      cpu_seconds_streaming pull_updates pull_updates_over_50ms pull_update_longest_ms stop_code)
echo
printf '%-26s %14s %14s\n' "" steady dropping
for key in "${keys[@]}"; do
  printf '%-26s %14s %14s\n' "$key" "$(figure steady "$key")" "$(figure dropping "$key")"
done
echo
steady_lagged=$(figure steady frames_lagged_streaming); dropping_lagged=$(figure dropping frames_lagged_streaming)
echo "lagged frames, dropping minus steady: $(( ${dropping_lagged:-0} - ${steady_lagged:-0} ))"
echo "logs: $out"
