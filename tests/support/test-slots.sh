#!/usr/bin/env bash
# Writes ctest's resource file: at most ENGINES programs that run libobs at once.
# Usage: test-slots.sh ENGINES FILE
set -euo pipefail
printf '{"version": {"major": 1, "minor": 0}, "local": [{"engines": [{"id": "0", "slots": %d}]}]}\n' "$1" >"$2"
