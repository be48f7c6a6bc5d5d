#!/usr/bin/env bash
# The reliability checks: the whole project built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan) with every test run there, then
# the libFuzzer targets built with clang 14 (build-fuzz) and run for a short
# fixed time each on a copy of their seed corpus. Any sanitizer report, test
# failure or fuzzer finding fails the script.
#
# Usage: scripts/check-reliability.sh [sanitize|fuzz]   (both when not given)
# Environment: KETRUN_FUZZ_SECONDS (default 45) per fuzz target; JOBS (default nproc).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
fuzz_seconds="${KETRUN_FUZZ_SECONDS:-45}"
what="${1:-all}"

# Leaks are findings too. Qt's offscreen platform reports none here, so
# there is no suppressions file; should a Qt or fontconfig cache ever show
# up, suppress only those third-party frames (LSAN_OPTIONS=suppressions=...).
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

sanitize() {
  local build="$root/build-asan"
  cmake -S "$root" -B "$build" -DKETRUN_SANITIZE=ON -DKETRUN_BUILD_TESTS=ON >/dev/null
  cmake --build "$build" -j"$jobs"
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j"$jobs"
  # A report from a child whose exit status a test doesn't look at still counts.
  if grep -lE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$build/Testing/Temporary/LastTest.log"; then
    echo "check-reliability: sanitizer report in $build/Testing/Temporary/LastTest.log" >&2
    return 1
  fi
}

# Runs one target on a scratch copy of its corpus; crash inputs stay in
# build-fuzz/artifacts for reproducing: build-fuzz/fuzz_<target> <file>.
fuzz_one() {
  local target="$1" build="$root/build-fuzz" work
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  cp -r "$root/fuzz/corpus/$target/." "$work/"
  local extra=()
  [ -f "$root/fuzz/$target.dict" ] && extra+=("-dict=$root/fuzz/$target.dict")
  "$build/fuzz_$target" "$work" "${extra[@]}" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" >"$build/fuzz_$target.log" 2>&1 || {
    tail -n 60 "$build/fuzz_$target.log" >&2
    echo "check-reliability: fuzz_$target found a fault (log: $build/fuzz_$target.log)" >&2
    return 1
  }
  grep "^Done" "$build/fuzz_$target.log" | sed "s/^/fuzz_$target: /"
}

fuzz() {
  local build="$root/build-fuzz"
  "$root/scripts/install-deps.sh" clang-14 libclang-rt-14-dev
  CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz" -B "$build" >/dev/null
  cmake --build "$build" -j"$jobs"
  mkdir -p "$build/artifacts"
  # Two targets side by side, one core each, pair after pair.
  local status=0 pair first second
  for pair in "converter settings" "gcode machine" "time carving"; do
    read -r first second <<<"$pair"
    fuzz_one "$first" & local one=$!
    fuzz_one "$second" & local two=$!
    wait "$one" || status=1
    wait "$two" || status=1
  done
  return "$status"
}

case "$what" in
  sanitize) sanitize ;;
  fuzz) fuzz ;;
  all) sanitize; fuzz ;;  # plain calls: set -e stays in force inside them
  *) echo "usage: $0 [sanitize|fuzz]" >&2; exit 2 ;;
esac
