#!/usr/bin/env bash
# Times the job summary (ketrun-cli --summary, single-threaded) on the 200 MB
# benchmark file, as it is and fitted to Grbl 1.1 with the planner's time
# model (off and on the step grid), fitted to Klipper, grblHAL and Marlin 2 with their own planners,
# and prints MB/s and peak memory; then reads 20 MB of the same
# file with LinuxCNC's interpreter, rs274, and with ketrun-cli, side by side.
# It judges nothing.
#
# Usage: bench/summary.sh [RUNS]     RUNS of the 200 MB summary (default 5)
#   KETRUN_CLI=path  times that executable instead of a fresh Release build.
# rs274 is taken from the cache scripts/check-rs274.sh fills (build-rs274-cache/);
# run that once first, or the comparison is left out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
build="$root/build-bench"
cache="${KETRUN_RS274_CACHE:-$root/build-rs274-cache}"

"$root/scripts/install-deps.sh" time
cli="${KETRUN_CLI:-}"
if [ -z "$cli" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKETRUN_BUILD_GUI=OFF -DKETRUN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target ketrun-cli -j"$(nproc)" >/dev/null
  cli="$build/src/cli/ketrun-cli"
fi
cli="$(realpath "$cli")"

work="$(mktemp -d "${TMPDIR:-/tmp}/ketrun-summary-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
"${CXX:-c++}" -std=c++20 -O2 -o gen_gcode "$root/bench/gen_gcode.cpp"
echo "Generating the 200 MB file in $work ..." >&2
./gen_gcode --size 200MB --seed 1 lf.ngc
bytes="$(stat -c %s lf.ngc)"

# Wall seconds and peak MiB of one command, from /usr/bin/time.
measure() {
  /usr/bin/time -f '%e %M' -o time.txt "$@" >/dev/null 2>&1
  read -r wall_s peak_kib <time.txt
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The summary as it is, and fitted to Grbl 1.1 and timed by the planner model
# with the motion settings of an X-Carve's $$ report: without its steps per
# millimetre and idle delay, and with them (every target on the step grid).
printf '$110=8000\n$111=8000\n$112=500\n$120=500\n$121=500\n$122=50\n$11=0.02\n$12=0.002\n' >settings.txt
{ cat settings.txt; printf '$100=40\n$101=40\n$102=188.947\n$1=255\n'; } >grid_settings.txt
printf '%-34s %9s %9s %9s\n' case "median s" "MB/s" "peak MiB"
time_summary() {
  local label="$1"
  shift
  echo "Timing $label ($runs runs) ..." >&2
  : >times.txt
  local peak=0
  for ((r = 0; r < runs; r++)); do
    measure "$cli" --summary "$@" lf.ngc
    echo "$wall_s" >>times.txt
    [ "$peak_kib" -gt "$peak" ] && peak="$peak_kib"
  done
  local t
  t="$(median <times.txt)"
  printf '%-34s %9.3f %9.0f %9.1f\n' "$label" "$t" "$(awk -v b="$bytes" -v t="$t" 'BEGIN { print b / 1e6 / t }')" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
}
time_summary "summary, 200 MB"
time_summary "summary, Grbl 1.1 + planner model" --machine grbl --machine-settings settings.txt
time_summary "summary, Grbl 1.1 + planner, step grid" --machine grbl --machine-settings grid_settings.txt
printf '[printer]\nmax_velocity: 133\nmax_accel: 500\nmax_z_velocity: 8\nmax_z_accel: 50\n' >printer.cfg
time_summary "summary, Klipper fitted + its planner" --machine klipper --machine-settings printer.cfg
time_summary "summary, grblHAL + its planner" --machine grblhal --machine-settings settings.txt
printf 'M92 X80 Y80 Z400\nM203 X133 Y133 Z8\nM201 X500 Y500 Z50\nM204 P500 R500 T500\nM205 B20000 S0 T0 J0.02\n' >m503.txt
time_summary "summary, Marlin fitted + its planner" --machine marlin --machine-settings m503.txt

# rs274 stops at the first error, so it gets 20 MB of the file without the
# comment lines (some hold nested comments), with a feed set first and an M2
# at the end (without one it reports an error).
rs274="$cache/root/usr/bin/rs274"
librs274="$(find "$cache/root" -name 'librs274.so*' -print -quit 2>/dev/null || true)"
if [ ! -x "$rs274" ] || [ -z "$librs274" ]; then
  echo "(no rs274 in $cache: run scripts/check-rs274.sh once for the comparison)"
  exit 0
fi
{ echo "G21 G90 F250"; head -c 20000000 lf.ngc | grep -v '^[[:space:]]*('; echo M2; } >part.ngc
part_bytes="$(stat -c %s part.ngc)"
printf 'T1 P1 Z0 D0.125\n' >tools.tbl
mkdir -p home
libraries="$(dirname "$librs274"):$cache/root/usr/lib/x86_64-linux-gnu:$cache/root/lib/x86_64-linux-gnu"
echo "Timing rs274 and ketrun-cli on $((part_bytes / 1000000)) MB ..." >&2
HOME="$work/home" LD_LIBRARY_PATH="$libraries" measure "$rs274" -t tools.tbl -g part.ngc
rs_t="$wall_s" rs_peak="$peak_kib"
measure "$cli" --summary part.ngc
our_t="$wall_s" our_peak="$peak_kib"
for row in "rs274 -g, 20 MB:$rs_t:$rs_peak" "summary, 20 MB:$our_t:$our_peak"; do
  IFS=: read -r label s k <<<"$row"
  printf '%-34s %9.3f %9.1f %9.1f\n' "$label" "$s" "$(awk -v b="$part_bytes" -v t="$s" 'BEGIN { print b / 1e6 / t }')" \
    "$(awk -v k="$k" 'BEGIN { print k / 1024 }')"
done
echo "(ketrun-cli $(awk -v a="$rs_t" -v b="$our_t" 'BEGIN { printf "%.0f", a / b }') times faster than rs274 on the same 20 MB; single-threaded, $(nproc) cores)"
