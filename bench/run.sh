#!/usr/bin/env bash
# Times ketrun-cli against `cat` (the copy limit) and GNU sed doing the same
# rewrite, on generated engraving G-code, and prints a table of medians, MB/s,
# ratios and peak memory. It judges nothing.
#
# Usage: bench/run.sh [ROUNDS]
#   ROUNDS  rounds of hyperfine (default 5); each round times cat, ketrun-cli
#           and sed one after the other (1 warm-up + 3 runs each), so the
#           three alternate through the whole benchmark.
#   KETRUN_CLI=path  times that executable instead of a fresh Release build.
# Needs about 3.5 GB free in ${TMPDIR:-/tmp}.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-5}"
build="$root/build-bench"

"$root/scripts/install-deps.sh" hyperfine time jq
cli="${KETRUN_CLI:-}"
if [ -z "$cli" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKETRUN_BUILD_GUI=OFF -DKETRUN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target ketrun-cli -j"$(nproc)" >/dev/null
  cli="$build/src/cli/ketrun-cli"
fi
cli="$(realpath "$cli")"

work="$(mktemp -d "${TMPDIR:-/tmp}/ketrun-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"  # no Ketrun.ini here: every setting is given on the command line
"${CXX:-c++}" -std=c++20 -O2 -o gen_gcode "$root/bench/gen_gcode.cpp"

echo "Generating files in $work ..." >&2
./gen_gcode --size 200MB --seed 1 lf.ngc
./gen_gcode --size 200MB --seed 1 --crlf crlf.ngc
seed=2
for part in s m v c e; do
  ./gen_gcode --size 40MB --seed $((seed++)) "$part.ngc"
done
./gen_gcode --size 1GB --seed 7 --single-line line.ngc

# Other work on the machine steals less time from a run at raised priority.
boost=()
[ "$(id -u)" -eq 0 ] && boost=(nice -n -10)

rule='/^(/s/(/;(/g'
convert="$cli -q --commentchar ';'"
join_inputs="s.ngc m.ngc v.ngc c.ngc e.ngc"

# Each case: name, input bytes, then the cat, sed and ketrun-cli commands.
cases=(
  "200 MB LF" "$(stat -c %s lf.ngc)"
  "cat lf.ngc > out.cat"
  "sed '$rule' lf.ngc > out.sed"
  "$convert --no-concatenate --extension out lf.ngc"

  "200 MB CR LF" "$(stat -c %s crlf.ngc)"
  "cat crlf.ngc > out.cat"
  "sed -e 's/\r\$//' -e '$rule' crlf.ngc > out.sed"
  "$convert --no-concatenate --extension out crlf.ngc"

  "join 5 x 40 MB" "$(cat $join_inputs | wc -c)"
  "cat $join_inputs > out.cat"
  "sed '$rule' $join_inputs > out.sed"
  "$convert --concatenate --extension out --start s.ngc --vclean v.ngc --clean c.ngc --end e.ngc m.ngc"
)
names=(cat sed ketrun-cli)

# Median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run of a shell command under /usr/bin/time: sets peak_mib and wall_s.
measure() {
  "${boost[@]}" /usr/bin/time -v -o time.txt sh -c "exec $1" >/dev/null
  peak_mib="$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' time.txt)"
  wall_s="$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0
                                                   for (i = 1; i <= n; i++) s = s * 60 + p[i]
                                                   print s }' time.txt)"
}

row() { printf '%-15s %-11s %9s %9s %8s %8s %10s\n' "$@"; }

# Times one case (label, input bytes, then the cat, sed and ketrun-cli
# commands) in alternating rounds and adds its three rows to the table.
time_case() {
  local label="$1" bytes="$2" commands=("$3" "$4" "$5") r k t
  echo "Timing $label ($rounds rounds) ..." >&2
  : >times.txt
  for ((r = 0; r < rounds; r++)); do
    "${boost[@]}" hyperfine --style none --warmup 1 --runs 3 --prepare 'rm -f out.cat out.sed *.out' \
      --export-json round.json -n cat "$3" -n ketrun-cli "$5" -n sed "$4" >/dev/null
    jq -r '.results[] | .command as $c | .times[] | "\($c) \(.)"' round.json >>times.txt
  done
  local med=()
  for k in 0 1 2; do
    med[k]="$(awk -v n="${names[k]}" '$1 == n { print $2 }' times.txt | median)"
  done
  for k in 0 1 2; do
    t="${med[k]}"
    measure "${commands[k]}"
    row "$label" "${names[k]}" "$(printf %.3f "$t")" "$(awk -v b="$bytes" -v t="$t" 'BEGIN { printf "%.0f", b / 1e6 / t }')" \
      "$(awk -v a="$t" -v b="${med[0]}" 'BEGIN { printf "%.2f", a / b }')" \
      "$(awk -v a="$t" -v b="${med[1]}" 'BEGIN { printf "%.3f", a / b }')" "$peak_mib" >>"$table"
  done
}

table="$work/table.txt"
row case command "median s" "MB/s" "x cat" "x sed" "peak MiB" >"$table"
for ((i = 0; i < ${#cases[@]}; i += 5)); do
  time_case "${cases[@]:i:5}"
done

echo "Measuring the 1 GB single line ..." >&2
single=("cat line.ngc > out.cat" "$convert --no-concatenate --extension out line.ngc")
for k in 0 1; do
  rm -f out.cat line.out
  measure "${single[k]}"
  row "1 GB one line" "${names[k * 2]}" "$(printf %.2f "$wall_s")" \
    "$(awk -v b="$(stat -c %s line.ngc)" -v t="$wall_s" 'BEGIN { printf "%.0f", b / 1e6 / t }')" - - "$peak_mib" >>"$table"
done

# The ketrun-cli outputs are sed's, byte for byte.
same() { sh -c "$1 && $convert --no-concatenate --extension out $2.ngc" && cmp -s out.sed "$2.out" && echo yes || echo NO; }
same_lf="$(same "${cases[3]}" lf)"
same_crlf="$(same "${cases[8]}" crlf)"

echo
echo "ketrun-cli $("$cli" --version | cut -d' ' -f2), $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "medians of $((rounds * 3)) runs each; x cat and x sed are time ratios (x sed 0.100 = 10 times faster than sed)"
echo
cat "$table"
echo
echo "ketrun-cli output identical to sed's: LF $same_lf, CR LF $same_crlf"
echo "(1 GB single line: one run each, wall time from /usr/bin/time)"
