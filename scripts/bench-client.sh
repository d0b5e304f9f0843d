#!/usr/bin/env bash
# Client benchmark, run by hand: the real client as a teacher runs it against a bare libobs program
# doing the same work. The client is launched from the portal through the stand-in server into a
# lesson, in screen-share mode with its preview shown, and its class started with a click; the bare
# program (bench-bare --source screen) streams the stock screen capture of the whole screen without
# crop and a PulseAudio microphone with the same encoders and settings. Both stream 1280x720 at
# 30 fps to nginx's RTMP module on loopback, under Xvfb (1920x1080), pinned with the X server to the
# same two cores (CORES, default 0,1), while a voice-like sound plays into the private PulseAudio
# daemon's microphone. Each bare run's screen shows the picture of the client run before it (its
# window in class at the end of its window), so that both encoders are given the same screen
# (BARE_SCREEN=black leaves the bare program's screen empty).
# RUNS (default 3) alternating runs of each; the CPU time (user + system, from /proc) of each
# process over SECONDS (default 60) of streaming, the means and the ratio against the target
# (client <= 1.10 x bare), with each run's X server time, libobs's lagged frames, what nginx
# received, the sound's level and the screen's brightness (both had the same to encode), and the
# mean time of each kind of thread (where a difference lies). Exit status 0 when the target is met,
# 2 when missed.
# PERF_SECONDS=N: after each window perf records the process N seconds more (OUT/*.perf.data) and
# the script prints where the time of the last run of each goes.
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
nginx_pid= pulse_pid= voice_pid=
cleanup() {
  for pid in $voice_pid $pulse_pid $nginx_pid; do kill "$pid" 2>/dev/null || true; done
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
# Something like a voice: a wavering pitch in syllables with pauses. The client's noise suppression
# learns a steady tone as noise and its gate then closes, which would leave it silence to encode.
voice="0.4*sin(2*PI*(170+50*sin(2*PI*0.7*t))*t)*pow(sin(PI*4*t)\\,2)*lt(mod(t\\,3)\\,2)"
ffmpeg -nostdin -loglevel error -re -f lavfi -i "aevalsrc=exprs=$voice:s=48000:c=stereo" -f pulse -device mic voice \
  > "$out/pulse/voice.log" 2>&1 &
voice_pid=$!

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
# That both had the same to encode: the sound's level in what nginx received, the screen's mean
# brightness at the end of the window.
echo
for index in $(seq "$runs"); do
  for name in client bare; do
    level=$(ffmpeg -nostdin -i "$out/$name-$index.flv" -vn -af volumedetect -f null - 2>&1 |
      sed -n 's/.*mean_volume: //p')
    shot=$out/screens/$name-$index-in-class.png
    [ "$name" = bare ] && shot=$out/screens/$name-$index-streaming.png
    echo "run $index $name: sound received ${level:-none} (mean), screen brightness" \
      "$(convert "$shot" -format '%[fx:mean]' info: 2>/dev/null || echo none)"
  done
done

figure() { sed -n "s/^bench: $2=//p" "$out/$1.log" 2>/dev/null | tail -n 1; }
# libobs's own count at the stream's stop, in both programs' logs: frames the graphics thread did
# not render in time (the stream repeats the last one), over the whole stream.
lagged() { sed -n 's/.*Number of lagged frames due to rendering lag\/stalls: [0-9]* (\(.*\))$/\1/p' \
  "$out/$1.client.log" "$out/$1.bare.log" 2>/dev/null | tail -n 1; }
echo
printf '%-4s %-7s %8s %11s %9s %7s %8s  %s\n' run program "CPU s" "X server s" "window s" cores lagged received
missing=0
for index in $(seq "$runs"); do
  for name in client bare; do
    cpu=$(figure "$name-$index" cpu_seconds_window)
    [ -n "$cpu" ] || missing=1
    printf '%-4s %-7s %8s %11s %9s %7s %8s  %s\n' "$index" "$name" "${cpu:--}" \
      "$(figure "$name-$index" x_server_cpu_seconds_window)" "$(figure "$name-$index" window_seconds)" \
      "$(figure "$name-$index" affinity)" "$(lagged "$name-$index")" "$(figure "$name-$index" received)"
  done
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

# Where the difference lies: each kind of thread's mean CPU seconds over the window ("main" the main
# thread, "unnamed" the threads that kept the program's name, x264's among them).
echo
printf '%10s %10s %10s  %s\n' "client" "bare" "difference" "threads"
for name in client bare; do
  for index in $(seq "$runs"); do
    sed -n "s/^bench: thread \(.*\)=\([0-9.-]*\)\$/$name|\1|\2/p" "$out/$name-$index.log"
  done
done | awk -F'|' -v runs="$runs" '
  { sum[$1 "|" $2] += $3; kinds[$2] = 1 }
  END { for (k in kinds) { c = sum["client|" k] / runs; b = sum["bare|" k] / runs
                           if (c >= 0.01 || b >= 0.01) printf "%10.2f %10.2f %+10.2f  %s\n", c, b, c - b, k } }' |
  sort -k3,3 -g -r

if [ "$perf_seconds" -gt 0 ]; then
  for name in client bare; do
    data="$out/$name-$runs.perf.data"
    [ -f "$data" ] || continue
    # Whole reports beside the data; the JIT code is llvmpipe's shaders, by thread below.
    perf report -i "$data" --no-children -g none --sort comm,dso --stdio > "$out/$name-$runs.perf-threads.txt" 2>/dev/null || true
    perf report -i "$data" --no-children -g none --sort dso,sym --stdio > "$out/$name-$runs.perf-symbols.txt" 2>/dev/null || true
    echo
    echo "where $name's time goes (run $runs, perf samples by thread and library, then by function):"
    grep '%' "$out/$name-$runs.perf-threads.txt" | grep -v '^#' | head -n 15 || true
    grep '%' "$out/$name-$runs.perf-symbols.txt" | grep -v '^#' | head -n 15 || true
  done
fi
echo "logs, screenshots and recordings: $out"
[ "$verdict" = met ] || exit 2
