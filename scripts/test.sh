#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer (built beside it),
# the Windows build's tests under Wine, the Debian package installed into a
# scratch root and started there, then a short run of each fuzz target.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

# Every build goes through ccache (its cache in ~/.cache/ccache, outside the
# checkout), so that a fresh clone on a machine that built before compiles
# only what changed. Paths are taken relative to the checkout for that.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

"$root/scripts/check-reliability.sh" sanitize >"$root/build-asan.log" 2>&1 &
sanitize=$!
trap 'kill "$sanitize" 2>/dev/null || true' EXIT

cmake -S "$root" -B "$root/build" -DKETRUN_BUILD_TESTS=ON >/dev/null
cmake --build "$root/build" -j"$(nproc)"
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)"

if ! wait "$sanitize"; then
  tail -n 200 "$root/build-asan.log"
  echo "test.sh: the sanitizer build or its tests failed (build-asan.log)" >&2
  exit 1
fi
trap - EXIT
echo "Sanitizer build: every test passed, no sanitizer report."
"$root/scripts/check-rs274.sh"
"$root/scripts/check-accessibility.sh"
"$root/scripts/check-windows.sh"
"$root/scripts/check-package.sh"
"$root/scripts/check-reliability.sh" fuzz
