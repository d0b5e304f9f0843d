#!/usr/bin/env bash
# RTMP audio benchmark, run by hand: ffmpeg publishes 48 kHz stereo AAC to nginx's RTMP module, then
# SECONDS (default 60) of it are played into the default sink of a private PulseAudio daemon, once
# by our RTMP audio player and once by ffmpeg itself; prints both CPU times, the ratio (target at
# most 1.0: no dearer than ffmpeg) and our player's underruns, as the sound server counts them (target 0). Logs stay in OUT (default BUILD/bench/audio-<date>).
# Usage: scripts/bench-audio.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
seconds=${SECONDS_TO_PLAY:-60}
out=${OUT:-$build/bench/audio-$(date +%Y-%m-%d-%H%M%S)}
cmake --build "$build" -j "${VOREN_JOBS:-$(nproc)}" --target bench-audioplayer

mkdir -p "$out/nginx/record" "$out/pulse/run" "$out/pulse/home"
chmod 0777 "$out/nginx/record"
chmod 0700 "$out/pulse/run"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -e "s|@PORT@|$port|g" -e "s|@DIR@|$out/nginx|g" "$here/tools/nginx/rtmp.conf.in" > "$out/nginx/nginx.conf"
/usr/sbin/nginx -p "$out/nginx" -e "$out/nginx/error.log" -c "$out/nginx/nginx.conf" &
nginx_pid=$!
export XDG_RUNTIME_DIR="$out/pulse/run" HOME="$out/pulse/home"
pulseaudio --daemonize=no --exit-idle-time=-1 -n --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=spk" > "$out/pulse/pulse.log" 2>&1 &
pulse_pid=$!
publisher_pid=
cleanup() {
  [ -n "$publisher_pid" ] && kill "$publisher_pid" 2>/dev/null || true
  kill "$nginx_pid" "$pulse_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
export PULSE_SERVER="unix:$out/pulse/run/pulse/native"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink spk

ffmpeg -nostdin -loglevel error -re -f lavfi -i "sine=frequency=440:sample_rate=48000" -ac 2 -c:a aac -b:a 128k \
  -f flv "rtmp://127.0.0.1:$port/live/tone" &
publisher_pid=$!
sleep 3
url="rtmp://127.0.0.1:$port/live/tone"

echo "playing ${seconds} s with the RTMP audio player ..."
"$build/bin/bench-audioplayer" "$url" "$seconds" > "$out/ours.log" 2>&1
ours=$(sed -n 's/^bench: cpu_seconds=//p' "$out/ours.log")
underruns=$(sed -n 's/^bench: underruns=//p' "$out/ours.log")

echo "playing ${seconds} s with ffmpeg ..."
/usr/bin/time -f "%U %S" -o "$out/ffmpeg.time" ffmpeg -nostdin -loglevel error -i "$url" -t "$seconds" -f pulse default \
  > "$out/ffmpeg.log" 2>&1 || true
theirs=$(awk '{ printf "%.3f", $1 + $2 }' "$out/ffmpeg.time")

ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }')
echo
echo "CPU seconds: player $ours, ffmpeg $theirs; ratio $ratio (target <= 1.0: $(awk -v r="$ratio" 'BEGIN { print (r != "n/a" && r <= 1.0) ? "met" : "not met" }'))"
echo "underruns of the player: $underruns (target 0)"
echo "bytes played: $(sed -n 's/^bench: bytes_played=//p' "$out/ours.log")"
echo "logs: $out"
