#!/usr/bin/env bash
# Ketrun on Windows, from Linux: the whole program (the window, ketrun-cli
# and every test that isn't Linux-only) cross-built with MinGW-w64 against
# the static Qt for Windows (scripts/build-qt-windows.sh builds it once a
# machine) into build-mingw, and the tests run under Wine in a Wine prefix
# made for this run. Then ketrun-cli.exe and the Linux ketrun-cli convert the
# same small job, and the Windows files must be the Linux ones with every LF
# turned into CR LF.
#
# Usage: scripts/check-windows.sh   (after the Linux build in build/, which it reuses for ketrun-cli)
# Environment: JOBS (default nproc).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
build="$root/build-mingw"

fail() {
  echo "check-windows: $*" >&2
  exit 1
}

work="$(mktemp -d)"
export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine names files on Linux in the locale's character set: without a UTF-8
# one (a machine with no LANG set) it can't make "Gravür" or "кнопка".
export LC_ALL=C.UTF-8
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

build_windows() {
  local qt
  qt="$("$root/scripts/build-qt-windows.sh")"
  # Qt's own toolchain file finds the Qt for Windows and chains to ours.
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DKETRUN_BUILD_TESTS=ON >/dev/null
  cmake --build "$build" -j"$jobs"
}

# One wineserver for the whole run, started with the prefix and waited for
# before the first test; Wine's own fonts in the prefix, as a Windows
# machine has its fonts (else text falls back to a serif face).
start_wine() {
  wineboot --init >/dev/null 2>&1 || fail "wineboot could not make the Wine prefix"
  wineserver -w
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  wineserver -p
}

# A small job with LF, CR LF and lone CR line ends, a missing final line end
# and a file in a subfolder.
make_job() {
  local job="$1"
  mkdir -p "$job/sub"
  printf '(Main (header))\nG0 Z1\r\nG1 X1 (feed)\r(last)' >"$job/m.ngc"
  printf '(V)\r\nG1 X2\r\n' >"$job/sub/v.ngc"
  printf '(C)\nG1 X3\n' >"$job/c.ngc"
  printf '(S)\rG90\r' >"$job/s.ngc"
  printf '(E)\nM2' >"$job/e.ngc"
}

files_in() { (cd "$1" && find . -type f | sort); }

# Runs the same arguments through both programs in copies of the job and
# compares the files they wrote and the entries they printed.
compare_run() {
  local name="$1"
  shift
  local linux="$work/$name-linux" windows="$work/$name-windows" pristine="$work/$name-job"
  make_job "$pristine"
  make_job "$linux"
  make_job "$windows"
  (cd "$linux" && "$root/build/src/cli/ketrun-cli" "$@" >"$work/$name-linux.out") ||
    fail "$name: the Linux ketrun-cli failed"
  (cd "$windows" && wine "$build/bin/ketrun-cli.exe" "$@" >"$work/$name-windows.out") ||
    fail "$name: ketrun-cli.exe failed"
  [ "$(files_in "$windows")" = "$(files_in "$linux")" ] || fail "$name: the two programs left different files"
  local file written=0
  while IFS= read -r file; do
    cmp -s <(perl -pe 's/\n/\r\n/' "$linux/$file") "$windows/$file" ||
      fail "$name: $file differs from the Linux output with CR LF line ends"
    written=$((written + 1))
  done < <(comm -13 <(files_in "$pristine") <(files_in "$linux"))
  [ "$written" -gt 0 ] || fail "$name: no file was written"
  cmp -s <(perl -pe 's/\n/\r\n/' "$work/$name-linux.out") "$work/$name-windows.out" ||
    fail "$name: the entries printed differ"
}

[ -x "$root/build/src/cli/ketrun-cli" ] || cmake --build "$root/build" -j"$jobs" --target ketrun-cli
build_windows
start_wine
# CTest runs each test's .exe through scripts/wine-run.sh.
ctest --test-dir "$build" --output-on-failure -j"$jobs" || fail "a Windows test failed"
compare_run join --toolchange "M6 T2" --vclean sub/v.ngc --clean c.ngc --start s.ngc --end e.ngc m.ngc
compare_run separate --no-concatenate --extension nc --commentchar // --vclean sub/v.ngc --clean c.ngc m.ngc
echo "Windows build: every test passed under Wine; ketrun-cli.exe writes the Linux files with CR LF line ends."
