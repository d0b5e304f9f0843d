#!/usr/bin/env bash
# Runs the local stand-in server (signed API, pages and message channel on 127.0.0.1) in the
# foreground, after pointing the client's global.ini at it (HttpUrl scheme, host, ports and the
# signing salt). Start it in the background before the client, e.g.:
#   scripts/standin.sh --port 18080 --ws-port 18081 &
# Options: --port N, --ws-port N, --rtmp-url URL (stream ingest handed out at sign-in),
#          --ini PATH (default: $XDG_CONFIG_HOME/ze-vovizi/global.ini).
# STANDIN_SALT_FILE names a file holding the signing salt (default: the build's salt).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
port=18080
ws_port=18081
rtmp_url=rtmp://127.0.0.1:1935/live
ini=${XDG_CONFIG_HOME:-$HOME/.config}/ze-vovizi/global.ini

while [ $# -gt 0 ]; do
  case "$1" in
    --port) port=$2; shift 2 ;;
    --ws-port) ws_port=$2; shift 2 ;;
    --rtmp-url) rtmp_url=$2; shift 2 ;;
    --ini) ini=$2; shift 2 ;;
    *) echo "standin.sh: unknown option $1" >&2; exit 1 ;;
  esac
done

server="$build/bin/standin-server"
[ -x "$server" ] || { echo "standin.sh: $server is missing; run scripts/build.sh first" >&2; exit 1; }
mkdir -p "$(dirname "$ini")"
args=(--port "$port" --ws-port "$ws_port" --rtmp-url "$rtmp_url" --configure-client "$ini")
[ -n "${STANDIN_SALT_FILE:-}" ] && args+=(--salt-file "$STANDIN_SALT_FILE")
exec "$server" "${args[@]}"
