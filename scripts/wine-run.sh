#!/usr/bin/env bash
# Runs one Windows program under Wine, as CTest's emulator for the Windows
# tests. When Wine itself fails to start the program (it printed a Wine
# client error and the program wrote nothing of its own), it is started
# again, twice at most; a program that ran and failed is never run again.
#
# Usage: scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -uo pipefail

output="$(mktemp)"
trap 'rm -f "$output"' EXIT

wine_failed_to_start() {
  grep -q "wine client error" "$output" &&
    ! grep -qE '^\[==========\]|Start testing of|^\[ RUN' "$output"
}

for attempt in 1 2 3; do
  wine "$@" >"$output" 2>&1
  status=$?
  [ "$status" -ne 0 ] && wine_failed_to_start && [ "$attempt" -lt 3 ] || break
  echo "wine-run: Wine failed to start $1 (attempt $attempt): $(grep -m1 'wine client error' "$output")" >&2
  sleep 2
done
cat "$output"
exit "$status"
