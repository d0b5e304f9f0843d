#!/usr/bin/env bash
# Writes ctest's resource file: at most DISPLAYS programs with windows run at once, each on its own
# X server (own-display.sh), and at most ENGINES programs that run libobs.
# Usage: test-slots.sh DISPLAYS ENGINES FILE
set -euo pipefail
printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": [{"id": "0", "slots": %d}], "engines": [{"id": "0", "slots": %d}]}]}\n' \
  "$1" "$2" >"$3"
