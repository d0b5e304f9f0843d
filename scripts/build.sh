#!/usr/bin/env bash
# Configures and builds the client, its helper programs, tools and tests into BUILD_DIR (default build/).
# Executables land in BUILD_DIR/bin; the client is BUILD_DIR/bin/voren.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
export CCACHE_DIR=${CCACHE_DIR:-$here/.ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
jobs=${VOREN_JOBS:-$(nproc)}
# Configure every time: subsystem folders are picked up by their presence, which a plain
# rebuild would not notice.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" >/dev/null
else
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
fi
cmake --build "$build" -j "$jobs"
