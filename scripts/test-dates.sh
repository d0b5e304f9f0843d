#!/usr/bin/env bash
# Runs only the date runs of a built tree: the test programs whose results can depend on the date,
# each under a clock faked to start on each of the days that trip date arithmetic (the programs and
# days are listed in tests/CMakeLists.txt, the runs are labelled "dates"). scripts/test.sh runs them
# within the normal suite; this is for running them alone. Screenshots go to
# BUILD_DIR/test-dates/<day>/artifacts.
# Usage: scripts/test-dates.sh [BUILD_DIR] [ctest arguments]   (default build/; VOREN_TEST_JOBS caps the tests at once)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
[ $# -gt 0 ] && shift
jobs=${VOREN_TEST_JOBS:-$(( $(nproc) < 4 ? 4 : $(nproc) ))}
export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1
"$here/tests/support/test-slots.sh" "$jobs" "$build/test-slots-dates.json"
cd "$build"
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --output-on-failure --no-tests=error -j "$jobs" -L '^dates$' --resource-spec-file test-slots-dates.json "$@"
