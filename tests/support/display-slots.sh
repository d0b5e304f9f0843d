#!/usr/bin/env bash
# Writes ctest's resource file for N display slots: at most N programs with windows run at once,
# each on its own X server (own-display.sh).
# Usage: display-slots.sh N FILE
set -euo pipefail
printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": [{"id": "0", "slots": %d}]}]}\n' "$1" >"$2"
