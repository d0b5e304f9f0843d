#!/usr/bin/env bash
# Client benchmark, run by hand: the real client as a teacher runs it against a bare libobs program
# doing the same work. The client is launched from the portal through the stand-in server into a
# lesson, in screen-share mode with its preview shown, and its class started with a click; the bare
# program (bench-bare --source screen) streams the stock screen capture of the whole screen without
# crop and a PulseAudio microphone with the same encoders and settings. Both stream 1280x720 at
# 30 fps to nginx's RTMP module on loopback, under Xvfb (1920x1080), pinned with the X server to the
# same two cores (CORES, default 0,1), while a tone plays into the private PulseAudio daemon's
# microphone. Each bare run's screen shows the picture of the client run before it (its window in
# class, taken at the end of its window), so that both encoders are given the same screen
# (BARE_SCREEN=black leaves the bare program's screen empty). RUNS (default 3) alternating runs of each; the CPU time (user + system, from /proc) of
# each process over SECONDS (default 60) of streaming, the means and the ratio against the target
# (client <= 1.10 x bare). Exit status 0 when it is met, 2 when missed.
# PERF_SECONDS=N: after each window perf records the process N seconds more (BUILD/bench/.../*.perf.data)
# and the script prints where the time of the last run of each goes.
# Logs, screenshots and nginx's recordings stay in OUT (default BUILD/bench/client-<date-time>).
# Usage: [RUNS=N] [SECONDS_TO_STREAM=S] [CORES=LIST] [PERF_SECONDS=N] [BARE_SCREEN=client|black]
#        scripts/bench-client.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build}")   # absolute: the script changes folder
seconds=${SECONDS_TO_STREAM:-60}
runs=${RUNS:-3}
cores=${CORES:-0,1}
perf_seconds=${PERF_SECONDS:-0}
bare_screen=${BARE_SCREEN:-client}
target=1.10
out=${OUT:-$build/bench/client-$(date +%Y-%m-%d-%H%M%S)}

"$here/scripts/build.sh" "$build" bench-client >/dev/null
mkdir -p "$out/pulse/run" "$out/pulse/home"
chmod 0700 "$out/pulse/run"

# ---- nginx, PulseAudio and a tone for the microphone -----------------------------------------------
nginx_pid= pulse_pid= tone_pid=
cleanup() {
  for pid in $tone_pid $pulse_pid $nginx_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
source "$here/scripts/rtmp-ingest.sh"
start_rtmp_ingest "$out/nginx"
url="rtmp://127.0.0.1:$port/live"

# The private daemon the tests use: "spk" the default sink, the monitor of "mic" the default source.
export XDG_RUNTIME_DIR="$out/pulse/run" PULSE_SERVER="unix:$out/pulse/run/pulse/native"
unset DBUS_SESSION_BUS_ADDRESS
env -u PULSE_SERVER HOME="$out/pulse/home" pulseaudio --daemonize=no --exit-idle-time=-1 -n \
  --load=module-native-protocol-unix --load="module-null-sink sink_name=spk" \
  --load="module-null-sink sink_name=mic" > "$out/pulse/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 150); do pactl set-default-sink spk >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-source mic.monitor
ffmpeg -nostdin -loglevel error -re -f lavfi -i "sine=frequency=440:sample_rate=48000" -f pulse -device mic tone \
  > "$out/pulse/tone.log" 2>&1 &
tone_pid=$!

# ---- runs -----------------------------------------------------------------------------------------
run() {   # run NAME INDEX: one run under a display of its own; its output goes to OUT/NAME-INDEX.log
  local name=$1 index=$2
  local log="$out/$name-$index.log"
  echo "run $index: $name streaming ${seconds} s on cores $cores ..."
  local screen=()
  local shot="$out/screens/client-$index-in-class.png"
  [ "$name" = bare ] && [ "$bare_screen" = client ] && [ -f "$shot" ] && screen=(--screen "$shot")
  local code=0
  VOREN_TEST_ARTIFACTS="$out/screens" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 \
    taskset -c "$cores" xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    "$build/bin/bench-client" --run "$name" --url "$url" --out "$out" --name "$name-$index" \
    --seconds "$seconds" --perf-seconds "$perf_seconds" "${screen[@]}" > "$log" 2> "$out/$name-$index.err" || code=$?
  [ "$code" -eq 0 ] || echo "  $name failed with exit code $code (see $log and $out/$name-$index.err)"
  # What nginx received, kept per run.
  local flv
  flv=$(ls -t "$out/nginx/record"/*.flv 2>/dev/null | head -n 1)
  if [ -n "$flv" ]; then
    mv "$flv" "$out/$name-$index.flv"
    echo "bench: received=$(ffprobe -v error -count_packets \
      -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels,nb_read_packets \
      -of compact=p=0:nk=0 "$out/$name-$index.flv" | tr '\n' ' ')" >> "$log"
  fi
}
for index in $(seq "$runs"); do
  run client "$index"
  run bare "$index"
done

# ---- report ---------------------------------------------------------------------------------------
figure() { sed -n "s/^bench: $2=//p" "$out/$1.log" 2>/dev/null | tail -n 1; }
echo
printf '%-5s %-7s %10s %12s %12s %8s  %s\n' run program "CPU s" "X server s" "window s" cores received
missing=0
for index in $(seq "$runs"); do
  for name in client bare; do
    cpu=$(figure "$name-$index" cpu_seconds_window)
    [ -n "$cpu" ] || missing=1
    printf '%-5s %-7s %10s %12s %12s %8s  %s\n' "$index" "$name" "${cpu:--}" \
      "$(figure "$name-$index" x_server_cpu_seconds_window)" "$(figure "$name-$index" window_seconds)" \
      "$(figure "$name-$index" affinity)" "$(figure "$name-$index" received)"
  done
done
for index in $(seq "$runs"); do
  echo "bare run $index, its own figures: dropped $(figure "bare-$index" bare_frames_dropped)," \
    "lagged $(figure "bare-$index" bare_frames_lagged_streaming), skipped $(figure "bare-$index" bare_frames_skipped_streaming)"
done
mean() {   # mean NAME: of the runs' CPU seconds
  for index in $(seq "$runs"); do figure "$1-$index" cpu_seconds_window; done |
    awk '{ sum += $1; n++ } END { if (n) printf "%.2f", sum / n }'
}
bare=$(mean bare)
client=$(mean client)
echo
echo "cores: $(nproc) online, both pinned to $cores; $runs alternating runs of ${seconds} s each"
echo "mean CPU seconds over the window: client $client, bare $bare"
if [ "$missing" -ne 0 ] || [ -z "$bare" ] || [ -z "$client" ]; then
  echo "figures missing: see the logs in $out"
  exit 1
fi
ratio=$(awk -v a="$client" -v b="$bare" 'BEGIN { printf "%.3f", a / b }')
verdict=$(awk -v r="$ratio" -v t="$target" 'BEGIN { print (r <= t) ? "met" : "MISSED" }')
echo "client / bare: $ratio (target <= $target x): $verdict"

if [ "$perf_seconds" -gt 0 ]; then
  for name in client bare; do
    data="$out/$name-$runs.perf.data"
    [ -f "$data" ] || continue
    echo
    echo "where $name's time goes (run $runs, by library, then by function):"
    perf report -i "$data" --no-children -g none --sort dso --stdio 2>/dev/null | grep -v '^#' | grep -v '^$' | head -n 15
    perf report -i "$data" --no-children -g none --sort dso,sym --stdio 2>/dev/null | grep -v '^#' | grep -v '^$' |
      grep '%' | head -n 25
  done
fi
echo "logs, screenshots and recordings: $out"
[ "$verdict" = met ] || exit 2
