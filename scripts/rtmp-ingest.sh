# Sourced by the benchmark scripts. start_rtmp_ingest FOLDER starts nginx's RTMP module on a free
# loopback port with its configuration, log and recordings in FOLDER, sets port and nginx_pid, and
# returns once the port takes connections (it ends the script if nginx does not start). The caller
# stops nginx_pid.
start_rtmp_ingest() {
  local dir=$1
  mkdir -p "$dir/record"
  chmod 0777 "$dir/record"   # nginx's worker may run as another user
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  sed -e "s|@PORT@|$port|g" -e "s|@DIR@|$dir|g" "$(dirname "${BASH_SOURCE[0]}")/../tools/nginx/rtmp.conf.in" \
    > "$dir/nginx.conf"
  /usr/sbin/nginx -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "nginx did not start:"
  cat "$dir/error.log"
  exit 1
}
