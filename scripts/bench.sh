#!/usr/bin/env bash
# Streaming benchmark, run by hand: builds bench-engine and bench-bare, starts nginx's RTMP module on
# a free loopback port, streams SECONDS (default 20) of 1280x720 at 30 fps with each program pinned
# to two cores under Xvfb, and prints both programs' figures and the engine's CPU ratio.
# Logs, configurations and nginx's recordings stay in OUT (default BUILD/bench/<date-time>).
# With BOARD_STROKES=N it streams the engine twice instead, a whiteboard layer with N strokes shown
# against the same layer hidden (target CPU <= 1.15 x hidden).
# Usage: scripts/bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
seconds=${SECONDS_TO_STREAM:-20}
cores=0,1
out=${OUT:-$build/bench/$(date +%Y-%m-%d-%H%M%S)}

# ---- build ----------------------------------------------------------------------------------------
[ -d "$here/third_party/obs-modules/bin" ] || "$here/scripts/fetch-obs-modules.sh"
export CCACHE_DIR=${CCACHE_DIR:-$here/.ccache}
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" >/dev/null
else
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
fi
cmake --build "$build" -j "${VOREN_JOBS:-$(nproc)}" --target bench-engine bench-bare

# ---- nginx ----------------------------------------------------------------------------------------
mkdir -p "$out/nginx/record"
chmod 0777 "$out/nginx/record"   # nginx's worker may run as another user
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -e "s|@PORT@|$port|g" -e "s|@DIR@|$out/nginx|g" "$here/tools/nginx/rtmp.conf.in" > "$out/nginx/nginx.conf"
/usr/sbin/nginx -p "$out/nginx" -e "$out/nginx/error.log" -c "$out/nginx/nginx.conf" &
nginx_pid=$!
trap 'kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$nginx_pid" 2>/dev/null || { echo "nginx did not start:"; cat "$out/nginx/error.log"; exit 1; }
  sleep 0.1
done

# A detailed picture for the moving item, so the encoder has real work.
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=1 -frames:v 1 "$out/picture.png"

# ---- runs -----------------------------------------------------------------------------------------
run() {   # run NAME PROGRAM [ARGS...]: streams with bench-PROGRAM under key NAME into OUT/NAME.log
  local name=$1 program=$2
  shift 2
  # libobs keeps module files (the RTMP services list) under the working folder: one each.
  mkdir -p "$out/$name-config" "$out/$name-work"
  echo "streaming ${seconds} s with bench-$program $* on cores $cores ..."
  local code=0
  (cd "$out/$name-work" && XDG_CONFIG_HOME="$out/$name-config" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 \
    taskset -c "$cores" xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$build/bin/bench-$program" --url "rtmp://127.0.0.1:$port/live" --key "$name" \
    --picture "$out/picture.png" --seconds "$seconds" "$@") > "$out/$name.log" 2>&1 || code=$?
  [ "$code" -eq 0 ] || echo "bench-$program failed with exit code $code (see $out/$name.log)"
}
if [ -n "${BOARD_STROKES:-}" ]; then
  a=board b=hidden target=1.15
  run hidden engine --board "$BOARD_STROKES" --board-shown 0
  run board engine --board "$BOARD_STROKES" --board-shown 1
else
  a=engine b=bare target=1.10
  run bare bare
  run engine engine
fi

# ---- report ---------------------------------------------------------------------------------------
figure() { sed -n "s/^bench: $2=//p" "$out/$1.log" | tail -n 1; }
keys=(stream_seconds cpu_seconds cpu_seconds_streaming frames_output_total frames_dropped frames_rendered
      frames_lagged frames_lagged_streaming frames_skipped frames_skipped_streaming frames_video_output
      peak_rss_kb stop_code)
echo
printf '%-26s %14s %14s\n' "" "$a" "$b"
for key in "${keys[@]}"; do
  printf '%-26s %14s %14s\n' "$key" "$(figure "$a" "$key")" "$(figure "$b" "$key")"
done
for key in "${keys[@]}"; do
  [ -n "$(figure "$a" "$key")" ] && [ -n "$(figure "$b" "$key")" ] || {
    echo "figures missing: see $out/$a.log and $out/$b.log"; exit 1; }
done

echo
if diff <(grep '^bench: setup' "$out/$a.log") <(grep '^bench: setup' "$out/$b.log") > "$out/setup.diff"; then
  echo "pipeline settings: identical"
  grep '^bench: setup' "$out/$a.log" | sed 's/^bench: setup /  /'
else
  echo "pipeline settings differ:"
  cat "$out/setup.diff"
fi

echo
for name in "$a" "$b"; do
  echo "nginx received ($name): $(ffprobe -v error -count_packets \
    -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels,nb_read_packets \
    -of compact=p=0:nk=0 "$out/nginx/record/$name.flv" | tr '\n' ' ')"
done

echo
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }'; }
total_ratio=$(ratio "$(figure "$a" cpu_seconds)" "$(figure "$b" cpu_seconds)")
stream_ratio=$(ratio "$(figure "$a" cpu_seconds_streaming)" "$(figure "$b" cpu_seconds_streaming)")
echo "CPU ratio $a/$b, whole process:     $total_ratio"
echo "CPU ratio $a/$b, while streaming:   $stream_ratio"
verdict() { awk -v r="$1" -v t="$target" 'BEGIN { print (r != "n/a" && r <= t) ? "met" : "not met" }'; }
echo "target CPU <= $target x $b: whole process $(verdict "$total_ratio"), while streaming $(verdict "$stream_ratio")"
lost=$(( $(figure "$a" frames_dropped) + $(figure "$a" frames_lagged_streaming) + $(figure "$a" frames_skipped_streaming) ))
echo "$a frames dropped + lagged + skipped while streaming: $lost ($([ "$lost" -eq 0 ] && echo met || echo not met))"
echo "logs and recordings: $out"
