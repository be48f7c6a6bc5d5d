#!/usr/bin/env bash
# Measures the preview window on the 200 MB benchmark file, offscreen: the
# time to the first complete picture (reading and drawing apart), the longest
# pause of the window's event loop while it reads, the median frame of a
# scripted pan and zoom, the time to the sharp picture after it, the reader
# alone, and peak memory. It judges nothing.
#
# Usage: bench/preview.sh [FRAMES]     frames of pan and zoom (default 60)
# Needs about 200 MB free in ${TMPDIR:-/tmp}.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frames="${1:-60}"
build="$root/build-bench-preview"

"$root/scripts/install-deps.sh"
cmake -S "$root/bench/preview" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target preview_bench -j"$(nproc)" >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/ketrun-preview-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"${CXX:-c++}" -std=c++20 -O2 -o "$work/gen_gcode" "$root/bench/gen_gcode.cpp"
echo "Generating the 200 MB file in $work ..." >&2
"$work/gen_gcode" --size 200MB --seed 1 "$work/lf.ngc"
sync
# Read once so that every run starts from the page cache, as the second look at a job would.
cat "$work/lf.ngc" >/dev/null

cd "$work"  # the preview writes nothing; no Ketrun.ini is read or made
QT_QPA_PLATFORM=offscreen "$build/preview_bench" "$work/lf.ngc" "$frames"
