#!/usr/bin/env bash
# Times the steps of a run with a machine profile on the 200 MB benchmark file
# and prints a table of median seconds, MB/s and peak memory: the plain copy
# (as without a profile), the copy fitted to Grbl 1.1, the copy through the
# lexer with nothing to fit (LinuxCNC: what learning the units in force
# costs), the check of the fitted file, and a whole ketrun-cli run with
# --machine grbl (fitting and check). It judges nothing.
#
# Usage: bench/machines.sh [RUNS]     RUNS of each step (default 5)
# Needs about 1 GB free in ${TMPDIR:-/tmp}.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
build="$root/build-bench"

"$root/scripts/install-deps.sh" time
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKETRUN_BUILD_GUI=OFF -DKETRUN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target ketrun-cli -j"$(nproc)" >/dev/null
cli="$build/src/cli/ketrun-cli"

work="$(mktemp -d "${TMPDIR:-/tmp}/ketrun-machines-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
"${CXX:-c++}" -std=c++20 -O2 -o gen_gcode "$root/bench/gen_gcode.cpp"
"${CXX:-c++}" -std=c++20 -O2 -I"$root/src" -o machine_speed "$root/bench/machine_speed.cpp" \
  "$build/src/processing/libketrun_processing.a" "$build/src/gcode/libketrun_gcode.a" "$build/src/files/libketrun_files.a"
echo "Generating the 200 MB file in $work ..." >&2
./gen_gcode --size 200MB --seed 1 lf.ngc
bytes="$(stat -c %s lf.ngc)"
./machine_speed fit grbl lf.ngc fitted.gcode >/dev/null  # the file the check reads

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs a command RUNS times (after one warm-up), each with a fresh output,
# and adds a row: the median wall seconds, MB/s of the input, the peak memory.
row() {
  local label="$1"; shift
  local peak=0 r
  : >times.txt
  "$@" >/dev/null 2>&1
  for ((r = 0; r < runs; r++)); do
    rm -f out.gcode lf.gcode && : >out.gcode
    /usr/bin/time -f '%e %M' -o time.txt "$@" >/dev/null 2>&1
    read -r wall peak_kib <time.txt
    echo "$wall" >>times.txt
    [ "$peak_kib" -gt "$peak" ] && peak="$peak_kib"
  done
  local t
  t="$(median <times.txt)"
  printf '%-40s %9.3f %9.0f %9.1f\n' "$label" "$t" "$(awk -v b="$bytes" -v t="$t" 'BEGIN { print b / 1e6 / t }')" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
}

echo "Timing ($runs runs each) ..." >&2
printf '%-40s %9s %9s %9s\n' case "median s" "MB/s" "peak MiB"
row "copy, no profile (comment rule only)" ./machine_speed copy grbl lf.ngc out.gcode
row "copy through the lexer, nothing to fit" ./machine_speed fit linuxcnc lf.ngc out.gcode
row "copy fitted to Grbl 1.1" ./machine_speed fit grbl lf.ngc out.gcode
row "check (Grbl 1.1) of the fitted file" ./machine_speed check grbl fitted.gcode
row "check (Grbl 1.1) of the file as it is" ./machine_speed check grbl lf.ngc
row "ketrun-cli -q --machine grbl (fit+check)" "$cli" -q --machine grbl --no-concatenate lf.ngc
echo
echo "$(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo); wall times of one process each"
