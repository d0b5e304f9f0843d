#!/usr/bin/env bash
# Sets up the machine, builds what a run needs (the CMake target voren_run, not the tests), then
# runs the client against the local stand-ins: nginx's RTMP module on 127.0.0.1 takes the class
# stream (recordings land in build/run/rtmp/record), and the stand-in server answers the API and the
# message channel. The client is pointed at them through its global.ini. Sign in as demo /
# demo-pass-2024. Ports: VOREN_API_PORT, VOREN_WS_PORT, VOREN_RTMP_PORT, VOREN_TLS_PORT (README).
# Options: --students FILE plays scripted students in the lesson (see standin-server --help);
# anything else is passed to the client (for example --user_name demo).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$build" voren_run

rtmp_port=${VOREN_RTMP_PORT:-1935}
api_port=${VOREN_API_PORT:-18080}
ws_port=${VOREN_WS_PORT:-18081}
students=()
client_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --students) students=(--students-script "$(realpath "$2")"); shift 2 ;;
    *) client_args+=("$1"); shift ;;
  esac
done

run_dir="$build/run"
mkdir -p "$run_dir/rtmp/record"
sed -e "s#@PORT@#$rtmp_port#g" -e "s#@DIR@#$run_dir/rtmp#g" "$here/tools/nginx/rtmp.conf.in" > "$run_dir/rtmp/nginx.conf"

# The engine's update feed and log upload go over TLS only: a certificate for the stand-in's TLS
# port, made once, which the client trusts through global.ini.
tls_dir="$run_dir/tls"
if [ ! -f "$tls_dir/cert.pem" ]; then
  mkdir -p "$tls_dir" && chmod 700 "$tls_dir"
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" \
    -keyout "$tls_dir/key.pem" -out "$tls_dir/cert.pem" 2>/dev/null
fi
tls_port=${VOREN_TLS_PORT:-18443}

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

nginx -c "$run_dir/rtmp/nginx.conf" -p "$run_dir/rtmp" &
nginx_pid=$!
pids+=($nginx_pid)
ini=${XDG_CONFIG_HOME:-$HOME/.config}/ze-vovizi/global.ini
mkdir -p "$(dirname "$ini")"
# Its output goes to a file: it prints its ports once it has written global.ini, which the client
# reads at its start.
standin_out="$run_dir/standin.out"
"$build/bin/standin-server" --port "$api_port" --ws-port "$ws_port" \
  --rtmp-url "rtmp://127.0.0.1:$rtmp_port/live" --state-file "$run_dir/channel-state.json" \
  --tls-cert "$tls_dir/cert.pem" --tls-key "$tls_dir/key.pem" --tls-port "$tls_port" \
  --configure-client "$ini" "${students[@]}" >"$standin_out" &
standin_pid=$!
pids+=($standin_pid)
ready=""
for _ in $(seq 600); do
  if [ -z "$ready" ] && grep -q '^today=' "$standin_out"; then ready=1; fi
  if [ -n "$ready" ] && (exec 3<>"/dev/tcp/127.0.0.1/$rtmp_port") 2>/dev/null; then break; fi
  kill -0 "$standin_pid" 2>/dev/null || { echo "run: the stand-in server ended (ports $api_port, $ws_port, $tls_port taken?)" >&2; exit 1; }
  kill -0 "$nginx_pid" 2>/dev/null || { echo "run: nginx ended (port $rtmp_port taken?); see $run_dir/rtmp/error.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$ready" ] || { echo "run: the stand-in server did not start within a minute" >&2; exit 1; }
echo "run: stand-in server up (its output: $standin_out):"
cat "$standin_out"

cd "$build/bin"
./voren "${client_args[@]}"
