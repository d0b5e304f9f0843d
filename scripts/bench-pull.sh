#!/usr/bin/env bash
# Student-stream benchmark, run by hand: streams SECONDS (default 20) of 1280x720 at 30 fps to
# nginx's RTMP module while a source pulls a 640x360 30 fps stream with sound, which ffmpeg
# publishes to the same nginx, into the lower right corner. Run twice on two cores: the client's
# engine with our "tq_ffmpeg_rtmp" in the chat-video item (bench-engine), and a bare libobs
# program with the stock "ffmpeg_source" and the same encoder settings (bench-bare); prints both
# runs' figures and the CPU ratio. Logs and recordings stay in OUT (default BUILD/bench/pull-<date-time>).
# Usage: scripts/bench-pull.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build}")   # absolute: the script changes folder
seconds=${SECONDS_TO_STREAM:-20}
cores=0,1
out=${OUT:-$build/bench/pull-$(date +%Y-%m-%d-%H%M%S)}

[ -d "$here/third_party/obs-modules/bin" ] || "$here/scripts/fetch-obs-modules.sh"
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" >/dev/null
else
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
fi
cmake --build "$build" -j "${VOREN_JOBS:-$(nproc)}" --target bench-engine bench-bare

nginx_pid=
publisher_pid=
cleanup() {
  [ -n "$publisher_pid" ] && kill "$publisher_pid" 2>/dev/null || true
  kill "$nginx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
source "$here/scripts/rtmp-ingest.sh"
start_rtmp_ingest "$out/nginx"

# The student: a moving test picture with a tone, published in real time on other cores.
ffmpeg -nostdin -loglevel error -re -f lavfi -i testsrc2=size=640x360:rate=30 -f lavfi -i sine=frequency=440 \
  -c:v libx264 -preset veryfast -g 30 -c:a aac -f flv "rtmp://127.0.0.1:$port/live/student" &
publisher_pid=$!
sleep 3
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=1 -frames:v 1 "$out/picture.png"

run() {   # run NAME PROGRAM TYPE
  local name=$1 program=$2 type=$3
  mkdir -p "$out/$name-config" "$out/$name-work"
  echo "streaming ${seconds} s with $program, $type pulling, on cores $cores ..."
  local code=0
  (cd "$out/$name-work" && XDG_CONFIG_HOME="$out/$name-config" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 \
    taskset -c "$cores" xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$build/bin/$program" --url "rtmp://127.0.0.1:$port/live" --key "$name" --picture "$out/picture.png" \
    --seconds "$seconds" --pull "rtmp://127.0.0.1:$port/live/student" --pull-source "$type") > "$out/$name.log" 2>&1 \
    || code=$?
  [ "$code" -eq 0 ] || echo "the $name run failed with exit code $code (see $out/$name.log)"
}
run ours bench-engine tq_ffmpeg_rtmp
run stock bench-bare ffmpeg_source

figure() { sed -n "s/^bench: $2=//p" "$out/$1.log" | tail -n 1; }
keys=(stream_seconds cpu_seconds cpu_seconds_streaming frames_output_total frames_dropped frames_lagged_streaming
      frames_skipped_streaming peak_rss_kb stop_code)
echo
printf '%-26s %14s %14s\n' "" engine+ours bare+stock
for key in "${keys[@]}"; do
  printf '%-26s %14s %14s\n' "$key" "$(figure ours "$key")" "$(figure stock "$key")"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }'; }
r=$(ratio "$(figure ours cpu_seconds_streaming)" "$(figure stock cpu_seconds_streaming)")
echo
echo "CPU ratio ours/stock while streaming: $r (target <= 1.10: $(awk -v r="$r" 'BEGIN { print (r != "n/a" && r <= 1.10) ? "met" : "not met" }'))"
echo "peak memory ratio ours/stock: $(ratio "$(figure ours peak_rss_kb)" "$(figure stock peak_rss_kb)")"
echo "frames dropped with ours: $(figure ours frames_dropped)"
echo "logs and recordings: $out"
