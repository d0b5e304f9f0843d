#!/usr/bin/env bash
# Sets up the machine, builds, then runs the whole test suite under a virtual X display.
# Extra arguments go to ctest (for example -R shell to run one group).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$build"
cd "$build"
export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1
jobs=${VOREN_TEST_JOBS:-$(nproc)}
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
