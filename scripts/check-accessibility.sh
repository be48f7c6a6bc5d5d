#!/usr/bin/env bash
# Starts the Ketrun window of a build with a MAIN file on its command line,
# in a scratch folder on a virtual display with its own session bus and
# accessibility bus, and checks over AT-SPI what a screen reader hears for
# each control (tests/accessibility/check_names.py).
# Usage: scripts/check-accessibility.sh [BUILD_FOLDER]   (default: $KETRUN_BUILD or build/)
# Prints one line on success; "check-accessibility: ..." and exit 1 on the
# first thing that is wrong. Everything it started ends on every way out.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${KETRUN_BUILD:-$root/build}}"
program="$build/src/app/ketrun"
python=/usr/bin/python3 # Debian's, which has pyatspi
launcher=/usr/libexec/at-spi-bus-launcher
scratch=""
xvfb_pid="" bus_pid="" launcher_pid="" app_pid=""
failed=""
deadline=30 # seconds; only there to catch a hang

fail() {
  failed=1
  echo "check-accessibility: $*" >&2
  exit 1
}

# A child that has ended is a zombie until it is waited for, so kill -0
# alone can't tell.
gone() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [ -z "$state" ] || [ "$state" = Z ]
}

# Polls until the command succeeds or the given seconds pass.
wait_until() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

end_process() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait_until 10 gone "$1" || kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Ends what this script started, newest first. The launcher's own bus goes
# with it; the registry it started ends when that bus does.
stop() {
  local helper helpers=""
  end_process "$app_pid"
  [ -n "$launcher_pid" ] && helpers=$(pgrep -P "$launcher_pid" || true)
  end_process "$launcher_pid"
  for helper in $helpers; do
    gone "$helper" || kill "$helper" 2>/dev/null || true
  done
  end_process "$bus_pid"
  end_process "$xvfb_pid"
}

on_exit() {
  local status=$?
  trap - EXIT
  [ "$status" -ne 0 ] && [ -z "$failed" ] && echo "check-accessibility: stopped by an unexpected error (status $status)" >&2
  stop
  [ -n "$scratch" ] && rm -rf "$scratch"
  exit "$status"
}
trap on_exit EXIT
trap 'fail "interrupted"' INT TERM

check_tools() {
  local pair
  for pair in Xvfb:xvfb dbus-daemon:dbus-daemon pgrep:procps; do
    command -v "${pair%%:*}" >/dev/null || fail "${pair%%:*} is missing (Debian package ${pair#*:})"
  done
  [ -x "$launcher" ] || fail "$launcher is missing (Debian package at-spi2-core)"
  "$python" -c 'import pyatspi' 2>/dev/null || fail "$python can't import pyatspi (Debian package python3-pyatspi)"
  [ -x "$program" ] || fail "no program at $program: build it first (cmake --build $build)"
  program="$(cd "$(dirname "$program")" && pwd)/ketrun" # the window starts in another folder
}

have_file() { [ -s "$1" ]; }

start_display() {
  Xvfb -displayfd 3 -screen 0 1400x800x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until "$deadline" have_file "$scratch/display" ||
    fail "Xvfb did not start: $(tail -n 5 "$scratch/xvfb.log")"
  DISPLAY=":$(head -n 1 "$scratch/display")"
  export DISPLAY
}

# A session bus of our own, and the accessibility bus that Qt asks it for.
start_buses() {
  dbus-daemon --session --nofork --print-address=3 3>"$scratch/bus" >"$scratch/bus.log" 2>&1 &
  bus_pid=$!
  wait_until "$deadline" have_file "$scratch/bus" || fail "dbus-daemon did not start: $(tail -n 5 "$scratch/bus.log")"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$scratch/bus")
  export DBUS_SESSION_BUS_ADDRESS
  "$launcher" --launch-immediately >"$scratch/launcher.log" 2>&1 &
  launcher_pid=$!
}

start_window() {
  local main=$1
  (cd "$scratch/work" && exec env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$program" "$main" >"$scratch/ketrun.log" 2>&1) &
  app_pid=$!
}

main() {
  local main_file
  check_tools
  scratch=$(mktemp -d)
  mkdir -m 700 "$scratch/runtime"
  export XDG_RUNTIME_DIR="$scratch/runtime" # the accessibility bus's socket goes here
  mkdir -p "$scratch/work/jobs"
  main_file="$scratch/work/jobs/sign.ngc"
  printf '(sign)\nG1 X1\n' >"$main_file"
  start_display
  start_buses
  start_window "$main_file"
  if ! "$python" "$root/tests/accessibility/check_names.py" "$app_pid" "$main_file" "$deadline" >&2; then
    failed=1
    exit 1
  fi
  ! gone "$app_pid" || fail "ketrun ended while its names were read: $(tail -n 5 "$scratch/ketrun.log")"
  echo "check-accessibility: every control of $(basename "$program") has its name over AT-SPI on $DISPLAY (${SECONDS} s)"
}

main "$@"
