#!/usr/bin/env bash
# Runs a test program on a virtual X server of its own: programs that put windows on the screen,
# take screenshots of it or type on it then run side by side without seeing each other's windows.
# The server picks a free display number itself (-displayfd), so servers started at the same time
# never race for one. It runs without the test's preloads (a faked clock is for the programs under
# test) and goes when the program ends. Its screen is 1920x1080 unless --screen asks for another
# size (a laptop's, for the programs that check how windows fit on one).
# Usage: own-display.sh [--screen WIDTHxHEIGHT] PROGRAM [ARGUMENTS...]
set -u
size=1920x1080
if [ "${1:-}" = "--screen" ]; then
  size=$2
  shift 2
fi
folder=$(mktemp -d "${TMPDIR:-/tmp}/voren-display.XXXXXX")
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

env -u LD_PRELOAD Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$folder/display" \
  >"$folder/server.log" 2>&1 &
server=$!
# The server writes its number once it accepts connections; on a swamped machine that can take long
# (it compiles its keyboard map with xkbcomp first), so the wait is generous.
for _ in $(seq 1200); do
  [ -s "$folder/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$folder/display" ]; then
  echo "own-display: the X server did not start:" >&2
  cat "$folder/server.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$folder/display")"
unset XAUTHORITY
"$@"
exit $?
