#!/usr/bin/env bash
# Converts a 1 GiB input that is one line and a 1 GiB input of CR only with
# ketrun-cli and prints the time and peak memory of each. The converter
# streams, so memory stays at a few MiB whatever the size or line length;
# more than 64 MiB fails the check. Each output is checked (its size and its
# line ends) and removed before the next input is made.
#
# Usage: scripts/check-large-files.sh [MiB per input, default 1024]
# Needs about 2.2 GiB free in the temp folder ($TMPDIR or /tmp).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mib="${1:-1024}"
limit_kib=$((64 * 1024))

"$root/scripts/install-deps.sh" time
build="$root/build-large"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKETRUN_BUILD_TESTS=OFF -DKETRUN_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target ketrun-cli -j"$(nproc)" >/dev/null
cli="$build/src/cli/ketrun-cli"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"  # no Ketrun.ini here: the factory values, with the options below

# convert NAME EXPECTED_OUTPUT_BYTES: runs the CLI and prints its figures.
convert() {
  local name="$1" expected="$2" stats
  stats="$(/usr/bin/time -f '%e %M' "$cli" --quiet --extension out --commentchar ';' "$name.ngc" 2>&1 >/dev/null)"
  local seconds="${stats% *}" peak_kib="${stats#* }" size
  size="$(stat -c %s "$name.out")"
  printf '%-10s %6d MiB in, %6d MiB out, %6.1f s, peak RSS %6.1f MiB\n' \
    "$name" "$mib" $((size >> 20)) "$seconds" "$(echo "$peak_kib / 1024" | bc -l)"
  [ "$size" -eq "$expected" ] || { echo "$name: output has $size bytes, expected $expected" >&2; return 1; }
  [ "$peak_kib" -le "$limit_kib" ] || { echo "$name: peak RSS above $((limit_kib / 1024)) MiB" >&2; return 1; }
}

# One comment line: every "(" gains the comment character.
(set +o pipefail; yes '(engrave (text) G1 X1 ' | tr -d '\n' | head -c "${mib}M") > one_line.ngc  # yes ends on SIGPIPE
parens="$(tr -cd '(' < one_line.ngc | wc -c)"
convert one_line $(((mib << 20) + parens))
rm one_line.ngc one_line.out

# Lone CRs only: each becomes one line feed.
head -c "${mib}M" /dev/zero | tr '\0' '\r' > cr_only.ngc
convert cr_only $((mib << 20))
[ "$(tr -d '\n' < cr_only.out | head -c 1 | wc -c)" -eq 0 ] || { echo "cr_only: output is not all line feeds" >&2; exit 1; }
