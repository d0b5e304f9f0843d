#!/usr/bin/env bash
# Sets up the machine, builds, then starts the client (from its own folder, so it finds its data).
# Arguments are passed to the client, for example --user_name demo.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$build"
cd "$build/bin"
exec ./voren "$@"
