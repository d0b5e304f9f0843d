#!/usr/bin/env bash
# Runs a test program and prints its exit status after its output: "<program>: exit status N".
# ctest's pass rule for QtTest programs (voren_add_test) asks for the program's totals with no
# failure followed by a status of 0; a pass rule replaces ctest's own check of the status, so the
# status has to be in the output.
# VOREN_TEST_LEAVE_OUT (function names, comma-separated) runs every test function of the program but
# those, which a registration of their own runs (ENGINE_FUNCTIONS and APART_FUNCTIONS in
# cmake/VorenTest.cmake).
# Usage: exit-status.sh PROGRAM [ARGUMENTS...]
set -u
if [ -n "${VOREN_TEST_LEAVE_OUT:-}" ]; then
  program=$1
  shift
  listed=$(QT_QPA_PLATFORM=offscreen "$program" -functions) || {
    echo "$(basename "$program"): cannot list its test functions"
    exit 1
  }
  functions=()
  while read -r line; do
    name=${line%"()"}
    [ -n "$name" ] && [ "$name" != "$line" ] || continue
    case ",$VOREN_TEST_LEAVE_OUT," in
      *",$name,"*) ;;
      *) functions+=("$name") ;;
    esac
  done <<< "$listed"
  if [ ${#functions[@]} -eq 0 ]; then
    echo "$(basename "$program"): no test function is left to run"
    exit 1
  fi
  set -- "$program" "${functions[@]}" "$@"
fi
"$@"
status=$?
echo "$(basename "$1"): exit status $status"
exit "$status"
