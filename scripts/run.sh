#!/usr/bin/env bash
# Sets up the machine, builds, then runs the client against the local stand-ins: nginx's RTMP
# module on 127.0.0.1 takes the class stream (recordings land in build/run/rtmp/record), and the
# stand-in server answers the API and the message channel. The client is pointed at them through
# its global.ini. Sign in as demo / demo-pass-2024.
# Options: --students FILE plays scripted students in the lesson (see standin-server --help);
# anything else is passed to the client (for example --user_name demo).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$build"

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
pids+=($!)
ini=${XDG_CONFIG_HOME:-$HOME/.config}/ze-vovizi/global.ini
mkdir -p "$(dirname "$ini")"
"$build/bin/standin-server" --port "$api_port" --ws-port "$ws_port" \
  --rtmp-url "rtmp://127.0.0.1:$rtmp_port/live" --state-file "$run_dir/channel-state.json" \
  --tls-cert "$tls_dir/cert.pem" --tls-key "$tls_dir/key.pem" --tls-port "$tls_port" \
  --configure-client "$ini" "${students[@]}" &
pids+=($!)
sleep 1

cd "$build/bin"
./voren "${client_args[@]}"
