#!/usr/bin/env bash
# Configures and builds the client, its helper programs, tools and tests into BUILD_DIR (default build/).
# Executables land in BUILD_DIR/bin; the client is BUILD_DIR/bin/voren. The standard libobs modules
# are fetched first when the checkout lacks them (scripts/fetch-obs-modules.sh).
# --sanitize builds the same with AddressSanitizer and UndefinedBehaviorSanitizer into its own
# folder (default build-asan/); --tsan builds with ThreadSanitizer into build-tsan/ (name the targets
# its run needs: the whole tree is not meant for it); --release builds without the test suite's
# switches (VOREN_TEST_HOOKS off), as a build to hand out, into build-release/ (name the targets:
# its tests could not start a client without the switches).
# The compiler cache is ccache's own folder in the user's cache folder, outside the checkout, and
# paths are hashed relative to the checkout: every clone on the machine (CI's fresh ones included)
# reuses what another one compiled. The libraries' batched sources name their files by absolute
# path, so those batches are reused by builds of a checkout in the same place.
# Usage: scripts/build.sh [--sanitize|--tsan|--release] [BUILD_DIR [TARGET...]]   (targets: only those, with what they need)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
sanitize=OFF
tsan=OFF
hooks=ON
build=$here/build
case "${1:-}" in
  --sanitize) sanitize=ON; build=$here/build-asan; shift ;;
  --tsan) tsan=ON; build=$here/build-tsan; shift ;;
  --release) hooks=OFF; build=$here/build-release; shift ;;
esac
build=${1:-$build}
[ $# -gt 0 ] && shift
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$here}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# the precompiled headers: ccache hashes the compiled header itself instead of its defines and times
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}   # both build trees of the whole program, the TSan part, the client without hooks
jobs=${VOREN_JOBS:-$(nproc)}
# clang compiles this tree in about half the time g++ takes (the test programs share a precompiled
# header only under clang); CC and CXX choose another compiler for a new build folder (an existing
# one keeps the compiler it was configured with).
export CC=${CC:-clang} CXX=${CXX:-clang++}
# The standard libobs modules come from Debian's package file, outside the repository: without them
# the client cannot stream, so a build without them is not one to hand out.
if ! "$here/scripts/fetch-obs-modules.sh"; then
  echo "build: the standard libobs modules are missing from third_party/obs-modules and could not be fetched" >&2
  echo "build: scripts/fetch-obs-modules.sh needs apt-get and a reachable Debian mirror; run it, then build again" >&2
  exit 1
fi
# Configure every time: subsystem folders are picked up by their presence, which a plain
# rebuild would not notice. The other trees hold the tests, which start the client they build: it
# keeps the test suite's switches (VOREN_TEST_HOOKS).
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DVOREN_SANITIZE=$sanitize -DVOREN_TSAN=$tsan -DVOREN_TEST_HOOKS=$hooks >/dev/null
else
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DVOREN_SANITIZE=$sanitize \
    -DVOREN_TSAN=$tsan -DVOREN_TEST_HOOKS=$hooks
fi
cmake --build "$build" -j "$jobs" "${targets[@]}"
