#!/usr/bin/env bash
# Runs a test program and prints its exit status after its output: "<program>: exit status N".
# ctest's pass rule for QtTest programs (voren_add_test) asks for the program's totals with no
# failure followed by a status of 0; a pass rule replaces ctest's own check of the status, so the
# status has to be in the output.
# Usage: exit-status.sh PROGRAM [ARGUMENTS...]
set -u
"$@"
status=$?
echo "$(basename "$1"): exit status $status"
exit "$status"
