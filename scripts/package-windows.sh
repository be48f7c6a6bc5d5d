#!/usr/bin/env bash
# Builds Ketrun's Windows installer on Linux: the Debian packages the build
# needs (scripts/install-deps.sh installs those missing), Qt for Windows
# (once a machine, scripts/build-qt-windows.sh), ketrun.exe and ketrun-cli.exe
# cross-built in Release into build-windows-release and stripped, then the
# installer with NSIS (packaging/windows/ketrun.nsi).
#
# Usage: scripts/package-windows.sh OUTDIR   writes OUTDIR/ketrun-setup-VERSION.exe and prints its path
# Environment: JOBS (default nproc).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
build="$root/build-windows-release"
log="$build/package-windows.log"

fail() {
  echo "package-windows: $*" >&2
  exit 1
}

[ $# -eq 1 ] || fail "usage: scripts/package-windows.sh OUTDIR"
mkdir -p "$1"
outdir="$(cd "$1" && pwd)"
bash "$root/scripts/install-deps.sh" >&2 || fail "could not install the packages the build needs"
command -v makensis >/dev/null || fail "makensis is missing (Debian's nsis package)"

# Qt's own toolchain file loads ours and lets find_package look in the Qt
# prefix, which ours keeps out of the search (only MinGW's root is searched).
# CMake reads a toolchain file once, so a build folder made with another one
# (another Qt) is configured afresh.
build_programs() {
  local qt_prefix toolchain fresh=()
  qt_prefix="$(bash "$root/scripts/build-qt-windows.sh")"
  toolchain="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake"
  if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$build/CMakeCache.txt"; then
    fresh=(--fresh)
  fi
  mkdir -p "$build"
  {
    cmake "${fresh[@]}" -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$qt_prefix" \
      -DCMAKE_BUILD_TYPE=Release -DKETRUN_BUILD_TESTS=OFF -DKETRUN_BUILD_GUI=ON &&
      cmake --build "$build" -j"$jobs" --target ketrun ketrun-cli
  } >"$log" 2>&1 || { tail -n 30 "$log" >&2; fail "building the programs failed (log: $log)"; }
}

# What the installer holds, in one folder: the programs without their symbols
# and the licence with Windows line ends, for its licence page.
stage_files() {
  local stage="$1" program
  rm -rf "$stage"
  mkdir -p "$stage"
  for program in ketrun ketrun-cli; do
    x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$build/bin/$program.exe"
  done
  perl -pe 's/\r?\n/\r\n/' "$root/LICENSE" >"$stage/LICENSE.txt"
}

build_programs
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
# "Copyright: 2026 Ketrun developers": the notice, and the holder as publisher.
copyright="$(sed -n 's/^Copyright: *//p' "$root/packaging/copyright" | head -n 1)"
publisher="${copyright#"${copyright%%[!-0-9, ]*}"}" # the years off
[ -n "$publisher" ] || fail "no Copyright line in packaging/copyright"

stage="$build/installer-files"
stage_files "$stage"
installer="$outdir/ketrun-setup-$version.exe"
makensis -V2 -DVERSION="$version" -DPUBLISHER="$publisher" -DCOPYRIGHT="Copyright $copyright" \
  -DSTAGE="$stage" -DOUTFILE="$installer" "$root/packaging/windows/ketrun.nsi" >>"$log" 2>&1 ||
  { tail -n 30 "$log" >&2; fail "makensis failed (log: $log)"; }
echo "$installer"
