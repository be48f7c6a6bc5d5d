#!/usr/bin/env bash
# Measures the preview window on the 200 MB benchmark file, offscreen, and
# prints the median, lowest and highest of several runs: the time to the first
# complete picture (reading and drawing apart), the reader alone, the longest
# pause of the window's event loop while it reads, the frames of a scripted pan
# and zoom, the time to the sharp picture after them, and peak memory. Wall
# times beside the CPU time of all the program's threads show how much of a
# phase went to waiting for a busy machine. Then the Carved view: on the
# same file, the time from the end of the read to the sharp carved surface,
# the window's longest pause meanwhile and peak memory; on the V-carve
# sample (MAIN, V-CLEAN and CLEAN joined), the time to its sharp surface. It
# judges nothing.
#
# Usage: bench/preview.sh [RUNS] [FRAMES]    default 5 runs of 60 frames
# Needs about 200 MB free in ${TMPDIR:-/tmp}. KETRUN_BENCH_BUILD names the
# build folder (default build-bench-preview in the checkout); KETRUN_SAMPLES
# the folder of the V-carve sample (default ../shared/fengrave-samples/vcarve_inch).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
frames="${2:-60}"
build="${KETRUN_BENCH_BUILD:-$root/build-bench-preview}"
samples="${KETRUN_SAMPLES:-$root/../shared/fengrave-samples/vcarve_inch}"

"$root/scripts/install-deps.sh"
cmake -S "$root/bench/preview" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target preview_bench -j"$(nproc)" >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/ketrun-preview-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"${CXX:-c++}" -std=c++20 -O2 -o "$work/gen_gcode" "$root/bench/gen_gcode.cpp"
echo "Generating the 200 MB file in $work ..." >&2
"$work/gen_gcode" --size 200MB --seed 1 "$work/lf.ngc"
cat "$work/lf.ngc" >/dev/null  # every run reads from the page cache

cd "$work"  # the preview writes nothing; no Ketrun.ini is read or made
echo "Running the preview $runs times ..." >&2
for ((r = 0; r < runs; r++)); do
  QT_QPA_PLATFORM=offscreen "$build/preview_bench" "$work/lf.ngc" "$frames" 2>/dev/null | tail -n 1
done >runs.txt
QT_QPA_PLATFORM=offscreen "$build/preview_bench" "$work/lf.ngc" 3 2>/dev/null | head -n 1 >names.txt

# Median, lowest and highest of the column named $1.
stats() {
  local column
  column="$(tr ' ' '\n' <names.txt | grep -nx "$1" | cut -d: -f1)"
  cut -d' ' -f"$column" runs.txt | sort -g |
    awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'
}
row() {  # label, column, unit
  read -r median low high < <(stats "$2")
  printf '%-42s %10s %10s %10s  %s\n' "$1" "$median" "$low" "$high" "$3"
}

printf '200 MB file: %s points stored in %s MiB; %s runs, %s frames each\n\n' \
  "$(cut -d' ' -f1 runs.txt | head -n 1)" "$(cut -d' ' -f2 runs.txt | head -n 1)" "$runs" "$frames"
printf '%-42s %10s %10s %10s\n' "" median lowest highest
row "first complete picture, wall" first_ms ms
row "first complete picture, CPU" first_cpu_ms ms
row "  reading (worker: reader, store, summary)" read_ms ms
row "  reading, CPU" read_cpu_ms ms
row "  drawing" draw_ms ms
row "reader alone, wall" reader_ms ms
row "reader alone, CPU" reader_cpu_ms ms
row "longest event-loop pause while reading" pause_ms ms
row "median frame of pan and zoom" frame_median_ms ms
row "95th percentile frame" frame_p95_ms ms
row "slowest frame" frame_max_ms ms
row "sharp picture after the input stops" sharp_ms ms
row "peak memory" peak_mib MiB

# The Carved view: one line of figures per run, named by a header line.
carved_stats() {  # the file of runs, the column named $2
  local column
  column="$(head -n 1 "$1" | tr ' ' '\n' | grep -nx "$2" | cut -d: -f1)"
  tail -n +2 "$1" | cut -d' ' -f"$column" | sort -g |
    awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'
}
carved_row() {  # label, file, column, unit
  read -r median low high < <(carved_stats "$2" "$3")
  printf '%-42s %10s %10s %10s  %s\n' "$1" "$median" "$low" "$high" "$4"
}
echo "Running the Carved view $runs times ..." >&2
QT_QPA_PLATFORM=offscreen "$build/preview_bench" --carved "$work/lf.ngc" 2>/dev/null | head -n 1 >carved.txt
for ((r = 0; r < runs; r++)); do
  QT_QPA_PLATFORM=offscreen "$build/preview_bench" --carved "$work/lf.ngc" 2>/dev/null | tail -n 1
done >>carved.txt
printf '\nCarved view, 200 MB file (carving the %s MiB of stored moves, %s pixels carved)\n' \
  "$(tail -n 1 carved.txt | cut -d' ' -f5)" "$(tail -n 1 carved.txt | cut -d' ' -f4)"
carved_row "end of the read to the sharp surface" carved.txt carved_ms ms
carved_row "longest event-loop pause meanwhile" carved.txt carved_pause_ms ms
carved_row "peak memory" carved.txt carved_peak_mib MiB
if [ -f "$samples/text.ngc" ]; then
  QT_QPA_PLATFORM=offscreen "$build/preview_bench" --sample "$samples/text.ngc" "$samples/text_v_clean.ngc" \
    "$samples/text_clean.ngc" 2>/dev/null | head -n 1 >sample.txt
  for ((r = 0; r < runs; r++)); do
    QT_QPA_PLATFORM=offscreen "$build/preview_bench" --sample "$samples/text.ngc" "$samples/text_v_clean.ngc" \
      "$samples/text_clean.ngc" 2>/dev/null | tail -n 1
  done >>sample.txt
  printf '\nCarved view, V-carve sample (text.ngc, text_v_clean.ngc, text_clean.ngc)\n'
  carved_row "end of the read to the sharp surface" sample.txt sample_carved_ms ms
fi
