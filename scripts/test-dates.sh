#!/usr/bin/env bash
# Runs the test programs whose results can depend on the date once more under faketime, on the
# days that trip date arithmetic: the 1st, 12th, 13th, 15th, 20th and 31st of a month, 28 and 29
# February of a leap year and the last seconds of New Year's Eve. Lessons of the stand-in's
# fixtures are placed relative to its start-up day, so these programs see other lessons, in
# another order, on each of them.
# Each program's clock starts at the date and runs on (faketime's start-at form; every process
# starts its own clock there, a client or server program a test starts too). The monotonic clock
# stays real, so Qt's timers and timed waits work as usual. libfaketime's "monotonic fix", on by
# default with this glibc, is turned off: it shifted the deadlines of waits on the monotonic clock
# by the faked offset, so they ended at once (a QThread::wait returning early crashed programs at
# exit). Without it a timed wait on the real-time clock (none in Qt; libobs's timed events) would
# wait on towards its faked deadline; these programs do not depend on one ending.
# Every date gets its own virtual display for the programs without windows (those with windows
# start X servers of their own) and its own folder of screenshots; dates run side by side.
# For the normal build only: the sanitizer runtime does not share the preload with libfaketime.
# Usage: scripts/test-dates.sh [BUILD_DIR]   (default build/; VOREN_TEST_JOBS caps the processes)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# What reads the stand-in's lessons, the calendar or "today": the stand-in and its replies, the
# calendar's data and page, the course records, the course list's pages and window, and the way
# from the login dialog into a lesson in the whole client.
programs=(tst_standinserver tst_catalogue tst_calendardata tst_coursedata tst_lessoncalendar tst_coursedetail
  tst_livingcourselist tst_courselistwindow tst_courselist_client)
build=$(cd "${1:-$here/build}" && pwd)
jobs=${VOREN_TEST_JOBS:-$(nproc)}
dates=(
  "2027-01-01 00:00:05"   # the 1st, just after midnight: yesterday's lesson is last year's, the month's lie ahead
  "2027-01-12 18:45:00"   # the 12th: a lesson of the month and today's at the same hour
  "2027-01-13 09:00:00"   # the 13th: the 12th's lesson now sorts before today's
  "2027-03-15 14:00:00"   # the 15th: an offline lesson of the month falls on today, before today's first
  "2027-03-20 20:00:00"   # the 20th: a planned lesson of the month shares today's date and hour
  "2027-01-31 10:00:00"   # the 31st: the next month is shorter, lessons weeks ahead cross two months
  "2028-02-28 12:00:00"   # the day before a leap day
  "2028-02-29 19:30:00"   # a leap day
  "2026-12-31 23:59:50"   # New Year's Eve: programs running over ten seconds pass into another year
)

command -v faketime >/dev/null || { echo "test-dates: faketime is not installed (scripts/setup.sh)" >&2; exit 1; }
regex="^($(IFS='|'; echo "${programs[*]}"))\$"
found=$(cd "$build" && ctest -N -R "$regex" | sed -n 's/^Total Tests: //p')
if [ "$found" != "${#programs[@]}" ]; then
  echo "test-dates: $build has ${found:-no} of the ${#programs[@]} programs (${programs[*]})" >&2
  exit 1
fi

export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1
out="$build/test-dates"
rm -rf "$out"
mkdir -p "$out"
# Two programs at a time per date, one of them with windows (on its own X server), as many dates
# as the processes allow.
per_date=2
slots=$((jobs / per_date))
[ "$slots" -ge 1 ] || slots=1

run_date() {   # run_date FOLDER DATE
  local rc=0
  "$here/tests/support/test-slots.sh" 1 "$per_date" "$1/test-slots.json"
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
    touch "$1/started"
    cd "$2"
    export VOREN_TEST_ARTIFACTS="$1/artifacts" FAKETIME_DONT_FAKE_MONOTONIC=1 FAKETIME_FORCE_MONOTONIC_FIX=0
    exec faketime -f "@$3" ctest --output-on-failure --no-tests=error -j "$4" -R "$5" \
      --resource-spec-file "$1/test-slots.json"
  ' run-date "$1" "$build" "$2" "$per_date" "$regex" >"$1/log" 2>&1 || rc=$?
  echo "$rc" >"$1/rc"
}

start=$SECONDS
running=0
for i in "${!dates[@]}"; do
  dir="$out/$i"
  mkdir -p "$dir"
  if [ "$running" -ge "$slots" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_date "$dir" "${dates[$i]}" &
  pid=$!
  running=$((running + 1))
  # xvfb-run -a takes the first display number without a lock file: the next date starts once
  # this one's server holds its number.
  while [ ! -e "$dir/started" ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.2
  done
done
wait

failed=0
summary=()
for i in "${!dates[@]}"; do
  dir="$out/$i"
  rc=$(cat "$dir/rc" 2>/dev/null || echo missing)
  if [ "$rc" = 0 ]; then
    summary+=("  ok      ${dates[$i]}")
    continue
  fi
  failed=1
  names=$(sed -n '/The following tests FAILED/,$p' "$dir/log" | sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p' | paste -sd' ' -)
  summary+=("  FAILED  ${dates[$i]}: ${names:-no program result (exit $rc)}")
  echo "==== test-dates: ${dates[$i]} (log $dir/log)"
  cat "$dir/log"
done
echo "test-dates: ${#programs[@]} programs on ${#dates[@]} dates in $((SECONDS - start)) s:"
printf '%s\n' "${summary[@]}"
exit $failed
