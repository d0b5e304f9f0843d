#!/usr/bin/env bash
# Sets up the machine, builds, then runs the whole test suite under a virtual X display: first the
# normal build (build/), then the sanitizer build (build-asan/, AddressSanitizer and
# UndefinedBehaviorSanitizer), where any sanitizer report fails the run, even one from a helper or a
# client a test started and whose output it threw away.
# The normal build's date runs: the programs whose results can depend on the date run once more
# under faketime on month ends, leap days and New Year's Eve (label "dates", tests/CMakeLists.txt;
# scripts/test-dates.sh runs them alone); they run beside the sanitizer suite, or in the normal
# suite where that one is left out or ctest arguments are given.
# The programs whose threads share our state with libobs's and one another run once more from a
# ThreadSanitizer build of only what they need (build-tsan/), while the sanitizer build finishes
# (or after its suite when it is done first); a report fails the run there too.
# The normal build also links the client as it is handed out, without the test suite's switches
# (voren-without-hooks: the same objects with the switches' other build, which reads none), so the
# code only that build compiles cannot rot unseen, and its binary is searched for what would give
# the switches away (their variables' names, the "test: " lines the tests read). A client that was
# not built or a mark that is found fails the run.
# Extra arguments go to ctest (for example -R shell to run one group); the ThreadSanitizer run and
# the look at the client without the switches are then left out, as the look is from the sanitizer
# suite alone.
# On a machine of fewer than four cores the sanitizer suite is left out: two builds and two suites
# take two cores well over an hour. The suite runs once, in the normal build, with its date runs,
# then the ThreadSanitizer run (its build compiles at the lowest priority while the suite runs).
# VOREN_TEST_SANITIZE=1 runs both suites on any machine, 0 skips both sanitizer runs, only runs the
# sanitizer suite alone; VOREN_TEST_TSAN=0 skips the ThreadSanitizer run alone. VOREN_TEST_RELEASE=0
# skips the look at the client without the switches, 1 does it with ctest arguments too.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
build_asan=${BUILD_DIR_ASAN:-$here/build-asan}
build_tsan=${BUILD_DIR_TSAN:-$here/build-tsan}
cores=$(nproc)
mode=${VOREN_TEST_SANITIZE:-$([ "$cores" -lt 4 ] && echo small || echo 1)}
tsan=${VOREN_TEST_TSAN:-1}
[ "$mode" != 0 ] && [ $# -eq 0 ] || tsan=0
release=${VOREN_TEST_RELEASE:-$([ $# -eq 0 ] && echo 1 || echo 0)}
# ThreadSanitizer sees Qt's locks (cmake/tsan-qt.cpp) but not the hand-over of Qt's queued signals
# and invocations, so programs that pass data between threads that way would report it; these
# share theirs through locks: the whiteboard source with the graphics thread and its picture
# loader, the watchdog with the GUI thread, camera capture with libobs's threads, the capture
# devices' settings and the detection preview's frame grabber with their capture threads, and the
# sound-server stream's callers with its loop's thread.
tsan_tests=(tst_whiteboard tst_watchdog tst_cameracapture tst_capturedevices tst_framegrabber tst_pulsestream)
# At least four tests at a time: much of the suite waits on timers, servers and its programs' own
# X servers, so two cores run four tests about as fast as two, and in less time overall. Programs
# with windows run side by side like the others, each on an X server of its own.
jobs=${VOREN_TEST_JOBS:-$((cores < 4 ? 4 : cores))}
# Programs that run libobs (ENGINE in their registration) each render and mix at full rate on threads
# of their own. In the sanitizer build, whose allocator maps and unmaps every picture buffer, those
# threads cost several times as much, and they map fresh memory page by page all the time, which
# makes that work slower for every other program, whose GUI threads' bounds count it (seen on eight
# cores with four of them at once: a roster row's turn of 606-849 ms of CPU time, 46-169 ms beside
# none): that suite runs one of them for every four cores (at least one), and one program for every
# two cores (at least four).
sanitizer_engines=$((cores / 4 < 1 ? 1 : cores / 4))
sanitizer_jobs=${VOREN_TEST_JOBS:-$((cores / 2 < 4 ? 4 : cores / 2))}
# With the sanitizer suite on, the normal build's date runs (a quarter of its suite's test time)
# run beside that suite instead of in the normal one: the sanitizer suite leaves cores idle while
# its programs with the engine wait for their slots, and the normal suite keeps every core busy.
# They run one for every four cores (at least one).
dates_apart=$([ "$mode" = 1 ] && [ $# -eq 0 ] && echo 1 || echo 0)
date_jobs=$((cores / 4 < 1 ? 1 : cores / 4))
"$here/scripts/setup.sh"

export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1

# A suite runs on an X server of its own, for its programs that need a display without taking one of
# their own; the server picks its number itself, so suites started together never race for one.
suite() {   # suite BUILD_DIR JOBS ENGINES [ctest arguments]
  local dir=$1 count=$2 engines=$3
  shift 3
  "$here/tests/support/test-slots.sh" "$engines" "$dir/test-slots.json"
  (cd "$dir" && "$here/tests/support/own-display.sh" \
    ctest --output-on-failure --no-tests=error -j "$count" --resource-spec-file test-slots.json "$@")
}

# The normal build's date runs, in the background: their output goes to the build folder's
# date-runs.log, which finish_date_runs prints.
date_runs=""
start_date_runs() {
  suite "$build" "$date_jobs" "$date_jobs" -L dates > "$build/date-runs.log" 2>&1 &
  date_runs=$!
}
finish_date_runs() {
  [ -n "$date_runs" ] || return 0
  local code=0
  wait "$date_runs" || code=$?
  cat "$build/date-runs.log"
  [ "$code" -eq 0 ] || { failed=1; note_failures "$build" "date runs"; }
}

# A sanitizer tree's report folder, emptied before its suite.
fresh_reports() {   # fresh_reports FOLDER
  rm -rf "$1"
  mkdir -p "$1"
}
# Prints the reports the suite's processes wrote, one file each; any report fails the run.
print_reports() {   # print_reports FOLDER TITLE
  [ -n "$(ls -A "$1")" ] || return 0
  failed=1
  echo "test: $2 (one file per process, in $1; the test's output may have more):"
  for f in "$1"/*; do
    echo "---- $(basename "$f")"
    cat "$f"
  done
}

# Where a failed suite's tests failed, gathered for the end of the output: a log cut in the middle
# still shows its last lines.
failures=""
note_failures() {   # note_failures BUILD_DIR TITLE
  local log="$1/Testing/Temporary/LastTest.log" lines
  [ -f "$log" ] || return 0
  # A location only after a failure's lines: skipped rows carry one too.
  lines=$(awk '/^(FAIL!|XPASS|QFATAL)/ { print; failing = 1; next }
               /^   Loc: / { if (failing) print; failing = 0; next }
               /^(PASS|SKIP|XFAIL|QWARN|QDEBUG|QINFO|QSYSTEM) *:/ { failing = 0 }
               /runtime error|ERROR: AddressSanitizer/ { print }' "$log" | head -n 60 || true)
  [ -n "$lines" ] && failures+="-- $2"$'\n'"$lines"$'\n'
  return 0
}

# The ThreadSanitizer run: its programs from their own build, with their converting rows too.
tsan_suite() {
  local start=$SECONDS code=0 reports="$build_tsan/sanitizer-reports" pattern
  if ! wait "$tsan_build"; then
    tail -n 100 "$build_tsan/build.log"
    echo "test: the ThreadSanitizer build failed"
    exit 1
  fi
  fresh_reports "$reports"
  pattern="^($(IFS='|'; echo "${tsan_tests[*]}"))(_office)?\$"   # a program's run of its converting rows too
  VOREN_SANITIZER_REPORTS="$reports" \
    TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$here/scripts/sanitizers/tsan.supp" \
    suite "$build_tsan" "$jobs" "$jobs" -R "$pattern" || code=$?
  [ "$code" -eq 0 ] || { failed=1; note_failures "$build_tsan" "ThreadSanitizer run"; }
  print_reports "$reports" "ThreadSanitizer reports"
  echo "test: ThreadSanitizer run (and what was left of its build) took $((SECONDS - start)) s"
}

failed=0
asan_build=""
tsan_build=""
# A few minutes of compiling at the lowest priority while a suite runs.
start_tsan_build() {
  mkdir -p "$build_tsan"
  nice -n 19 "$here/scripts/build.sh" --tsan "$build_tsan" "${tsan_tests[@]}" > "$build_tsan/build.log" 2>&1 &
  tsan_build=$!
}
# Whether the client as it is handed out (voren-without-hooks: this tree's objects linked with the
# switches' other build, which reads none) was built and gives none of the switches away.
check_release_build() {   # check_release_build BUILD_DIR
  local client="$1/bin/voren-without-hooks" marks
  if [ ! -x "$client" ]; then
    echo "test: the client without the test hooks ($client) was not built"
    failed=1
    return 0
  fi
  marks=$(grep -aoE 'VOREN_TEST[A-Z_]*|test: [[:print:]]{0,40}' "$client" | sort -u | head -n 20 || true)
  [ -n "$marks" ] || { echo "test: the client without the test hooks holds none of their marks"; return 0; }
  printf '%s\n' "$marks"
  echo "test: the client without the test hooks ($client) still holds their marks (above)"
  failed=1
}

if [ "$mode" = 1 ] || [ "$mode" = 0 ] || [ "$mode" = small ]; then
  start=$SECONDS
  "$here/scripts/build.sh" "$build"
  [ "$release" != 0 ] && check_release_build "$build"
  # The sanitizer trees compile at the lowest priority while the normal suite runs: much of the
  # suite waits on timers, servers and X servers, and a busy machine is one the tests must pass on
  # anyway. Neither compiles beside the sanitizer suite: a compiler's priority does not reach the
  # kernel's work for its fresh memory, which the sanitizer programs' GUI bounds count (a roster
  # row measured 946 ms of its GUI thread's time, bound 600, beside a ThreadSanitizer compile).
  if [ "$mode" = 1 ]; then
    mkdir -p "$build_asan"
    nice -n 19 "$here/scripts/build.sh" --sanitize "$build_asan" > "$build_asan/build.log" 2>&1 &
    asan_build=$!
  fi
  [ "$tsan" != 0 ] && start_tsan_build
  exclude=()
  [ "$dates_apart" = 1 ] && exclude=(-LE dates)
  suite "$build" "$jobs" "$jobs" "${exclude[@]}" "$@" || { failed=1; note_failures "$build" "normal suite"; }
  echo "test: normal build and suite$([ "$dates_apart" = 1 ] || echo " (with the date runs)") took $((SECONDS - start)) s"
  # The sanitizer build is most often still compiling here, at the lowest priority: the
  # ThreadSanitizer run's few programs take their turn now instead of after the sanitizer suite.
  if [ "$tsan" != 0 ] && [ -n "$asan_build" ] && kill -0 "$asan_build" 2>/dev/null; then
    tsan_suite
    tsan=0
  fi
fi

if [ "$mode" = 1 ] || [ "$mode" = only ]; then
  start=$SECONDS
  if [ -n "$asan_build" ]; then
    if ! wait "$asan_build"; then
      tail -n 100 "$build_asan/build.log"
      echo "test: the sanitizer build failed"
      exit 1
    fi
  else
    [ "$tsan" != 0 ] && start_tsan_build
    "$here/scripts/build.sh" --sanitize "$build_asan"
  fi
  reports="$build_asan/sanitizer-reports"
  fresh_reports "$reports"
  suppressions="$here/scripts/sanitizers"
  code=0
  [ "$dates_apart" = 1 ] && start_date_runs
  VOREN_SANITIZER_REPORTS="$reports" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}suppressions=$suppressions/asan.supp" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$suppressions/ubsan.supp" \
    suite "$build_asan" "$sanitizer_jobs" "$sanitizer_engines" "$@" || code=$?
  [ "$code" -eq 0 ] || { failed=1; note_failures "$build_asan" "sanitizer suite"; }
  print_reports "$reports" "sanitizer reports"
  echo "test: sanitizer suite (and what was left of its build) took $((SECONDS - start)) s"
  finish_date_runs
fi

[ "$tsan" != 0 ] && tsan_suite
if [ -n "$failures" ]; then
  echo "test: where the failed tests failed:"
  printf '%s' "$failures"
fi
exit $failed
