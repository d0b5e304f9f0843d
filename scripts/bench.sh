#!/usr/bin/env bash
# Streaming benchmark, run by hand: builds a pair of programs, starts nginx's RTMP module on a free
# loopback port, streams SECONDS (default 20) of 1280x720 at 30 fps with each program pinned to two
# cores under Xvfb, and prints both programs' figures and the first one's CPU ratio.
# SUITE=stream (default): the client's engine against a bare libobs program (bench-engine, bench-bare).
# SUITE=tray: the tray mode sharing a 1280x720 region of the 1920x1080 screen against a bare libobs
# program cropping the same region from the stock "xshm_input" with the stock "crop_filter".
# SUITE=camera: the "tq_dshow" camera source on a 1280x720 YUY2 30 fps test-pattern device against a
# bare source fed with obs_source_output_video from the same device (bench-camera, two ways).
# SUITE=advanced: the engine's advanced output streaming and recording an FLV file with a second
# encoder against the bare program doing the same (bench-engine --advanced 1, bench-bare --record).
# Logs, configurations and nginx's recordings stay in OUT (default BUILD/bench/<date-time>).
# Usage: [SUITE=tray|camera|advanced] scripts/bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build}")   # absolute: the script changes folder
seconds=${SECONDS_TO_STREAM:-20}
cores=0,1
out=${OUT:-$build/bench/$(date +%Y-%m-%d-%H%M%S)}
suite=${SUITE:-stream}
case "$suite" in
  stream) first=engine second=bare targets=(bench-engine bench-bare) ;;
  camera) first=camera second=push targets=(bench-camera) ;;
  tray) first=tray second=bare-tray targets=(bench-engine bench-bare) ;;
  advanced) first=advanced second=bare-record targets=(bench-engine bench-bare) ;;
  *) echo "unknown SUITE $suite (stream, tray, camera or advanced)"; exit 2 ;;
esac
program() {   # program NAME: the executable and its extra arguments
  case "$1" in
    camera|push) echo "bench-camera --source $1" ;;
    tray) echo "bench-engine --source tray" ;;
    bare-tray) echo "bench-bare --source tray" ;;
    advanced) echo "bench-engine --advanced 1 --record $out/$1-recording" ;;
    bare-record) echo "bench-bare --record $out/$1-recording" ;;
    *) echo "bench-$1" ;;
  esac
}

# ---- build ----------------------------------------------------------------------------------------
[ -d "$here/third_party/obs-modules/bin" ] || "$here/scripts/fetch-obs-modules.sh"
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" >/dev/null
else
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
fi
cmake --build "$build" -j "${VOREN_JOBS:-$(nproc)}" --target "${targets[@]}"

# ---- nginx ----------------------------------------------------------------------------------------
nginx_pid=
trap 'kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true' EXIT
source "$here/scripts/rtmp-ingest.sh"
start_rtmp_ingest "$out/nginx"

# A detailed picture for the moving item, so the encoder has real work.
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=1 -frames:v 1 "$out/picture.png"

# ---- runs -----------------------------------------------------------------------------------------
run() {   # run NAME: streams with NAME's program under key NAME; its output goes to OUT/NAME.log
  local name=$1
  local command
  read -r -a command <<< "$(program "$name")"
  # libobs keeps module files (the RTMP services list) under the working folder: one each.
  mkdir -p "$out/$name-config" "$out/$name-work" "$out/$name-recording"
  echo "streaming ${seconds} s with ${command[*]} on cores $cores ..."
  local code=0
  (cd "$out/$name-work" && XDG_CONFIG_HOME="$out/$name-config" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 \
    taskset -c "$cores" xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$build/bin/${command[0]}" "${command[@]:1}" --url "rtmp://127.0.0.1:$port/live" --key "$name" \
    --picture "$out/picture.png" --seconds "$seconds") > "$out/$name.log" 2>&1 || code=$?
  [ "$code" -eq 0 ] || echo "${command[0]} ($name) failed with exit code $code (see $out/$name.log)"
}
run "$second"
run "$first"

# ---- report ---------------------------------------------------------------------------------------
figure() { sed -n "s/^bench: $2=//p" "$out/$1.log" | tail -n 1; }
keys=(stream_seconds cpu_seconds cpu_seconds_streaming frames_output_total frames_dropped frames_rendered
      frames_lagged frames_lagged_streaming frames_skipped frames_skipped_streaming frames_video_output
      peak_rss_kb stop_code)
echo
printf '%-26s %14s %14s\n' "" "$first" "$second"
for key in "${keys[@]}"; do
  printf '%-26s %14s %14s\n' "$key" "$(figure "$first" "$key")" "$(figure "$second" "$key")"
done
for key in "${keys[@]}"; do
  [ -n "$(figure "$first" "$key")" ] && [ -n "$(figure "$second" "$key")" ] || {
    echo "figures missing: see $out/$first.log and $out/$second.log"; exit 1; }
done

echo
if diff <(grep '^bench: setup' "$out/$first.log") <(grep '^bench: setup' "$out/$second.log") > "$out/setup.diff"; then
  echo "pipeline settings: identical"
  grep '^bench: setup' "$out/$first.log" | sed 's/^bench: setup /  /'
else
  echo "pipeline settings differ:"
  cat "$out/setup.diff"
fi

echo
for name in "$first" "$second"; do
  echo "nginx received ($name): $(ffprobe -v error -count_packets \
    -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels,nb_read_packets \
    -of compact=p=0:nk=0 "$out/nginx/record/$name.flv" | tr '\n' ' ')"
done

echo
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }'; }
total_ratio=$(ratio "$(figure "$first" cpu_seconds)" "$(figure "$second" cpu_seconds)")
stream_ratio=$(ratio "$(figure "$first" cpu_seconds_streaming)" "$(figure "$second" cpu_seconds_streaming)")
echo "CPU ratio $first/$second, whole process:     $total_ratio"
echo "CPU ratio $first/$second, while streaming:   $stream_ratio"
peak_ratio=$(ratio "$(figure "$first" peak_rss_kb)" "$(figure "$second" peak_rss_kb)")
echo "peak memory ratio $first/$second:            $peak_ratio"
verdict() { awk -v r="$1" 'BEGIN { print (r != "n/a" && r <= 1.10) ? "met" : "not met" }'; }
echo "target CPU <= 1.10 x $second: whole process $(verdict "$total_ratio"), while streaming $(verdict "$stream_ratio")"
lost=$(( $(figure "$first" frames_dropped) + $(figure "$first" frames_lagged_streaming) + $(figure "$first" frames_skipped_streaming) ))
echo "$first frames dropped + lagged + skipped while streaming: $lost ($([ "$lost" -eq 0 ] && echo met || echo not met))"
if [ "$suite" = advanced ]; then
  for name in "$first" "$second"; do
    file=$(ls "$out/$name-recording"/*.flv 2>/dev/null | head -n 1)
    echo "recording ($name): frames $(figure "$name" record_frames), dropped $(figure "$name" record_dropped): $( \
      [ -n "$file" ] && ffprobe -v error -show_entries stream=codec_name,width,height -of compact=p=0:nk=0 "$file" | tr '\n' ' ')"
  done
fi
echo "logs and recordings: $out"
