#!/usr/bin/env bash
# Configures and builds the client, its helper programs, tools and tests into BUILD_DIR (default build/).
# Executables land in BUILD_DIR/bin; the client is BUILD_DIR/bin/voren.
# --sanitize builds the same with AddressSanitizer and UndefinedBehaviorSanitizer into its own
# folder (default build-asan/); both trees share the compiler cache.
# Usage: scripts/build.sh [--sanitize] [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=ON
  shift
fi
if [ $sanitize = ON ]; then
  build=${1:-$here/build-asan}
else
  build=${1:-$here/build}
fi
export CCACHE_DIR=${CCACHE_DIR:-$here/.ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
jobs=${VOREN_JOBS:-$(nproc)}
# Configure every time: subsystem folders are picked up by their presence, which a plain
# rebuild would not notice.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DVOREN_SANITIZE=$sanitize >/dev/null
else
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DVOREN_SANITIZE=$sanitize
fi
cmake --build "$build" -j "$jobs"
