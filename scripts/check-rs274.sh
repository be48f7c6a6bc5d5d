#!/usr/bin/env bash
# Checks the G-code reader against LinuxCNC's own interpreter.
#
#   scripts/check-rs274.sh [FILE.ngc...]
#
# Reads each file of tests/gcode/oracle/corpus/ and refusals/ (or the files given) with
# LinuxCNC's standalone interpreter, rs274, and with our gcode_trace, and
# compares their moves one for one (tests/gcode/oracle/compare.py): kinds,
# end points, arc centres, planes, directions, turns and feed rates.
#
# rs274 comes from Debian 12's linuxcnc-uspace package, fetched with
# `apt-get download` into a cache beside the build ($KETRUN_RS274_CACHE,
# default build-rs274-cache/) and unpacked there with `dpkg -x`, never
# installed; so are the libraries it needs that the system lacks. It runs with
# -g (batch mode: interpret at once instead of showing its menu), -t (a tool
# table, which it requires) and HOME in a scratch folder (it writes
# ~/.tool.mmap). It starts an embedded Python 3.11 and so needs Debian's
# python3, which the comparison needs too.
#
# Tolerance: rs274 prints 4 decimals, in the program's units. A value of ours
# agrees with a printed one when within half its last digit, converted to mm,
# plus 1e-6 mm: 5.01e-5 mm for a value printed in mm, 1.271e-3 mm for one
# printed in inches. Finer differences can't be seen through rs274.
#
# Environment: KETRUN_BUILD, the build folder holding tests/gcode/gcode_trace
# (default build/); KETRUN_RS274_CACHE, the cache folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KETRUN_BUILD:-$root/build}"
cache="${KETRUN_RS274_CACHE:-$root/build-rs274-cache}"
oracle="$root/tests/gcode/oracle"
trace="$build/tests/gcode/gcode_trace"
started=$SECONDS

fail() {
  echo "check-rs274: $*" >&2
  exit 1
}

[ -x "$trace" ] || fail "no $trace: build the tests first (cmake -DKETRUN_BUILD_TESTS=ON)"
command -v python3 >/dev/null || fail "python3 is needed for the comparison"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/check-rs274.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The libraries rs274 loads, by the Debian 12 package that holds them (from
# ldd). Those not installed are fetched and unpacked beside rs274.
runtime=(
  libboost-python1.74.0 libpython3.11 libedit2 libtirpc3 libbsd0 libmd0 libexpat1 zlib1g libtinfo6
  libgssapi-krb5-2 libkrb5-3 libk5crypto3 libkrb5support0 libcom-err2 libkeyutils1
)

installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

# Downloads the packages into $cache/debs (apt-get download works without
# root; apt-get update is tried only when a download fails and root can).
download() {
  local package
  for package in "$@"; do
    compgen -G "$cache/debs/${package}_*.deb" >/dev/null && continue
    rm -rf "$cache/download"  # what an interrupted download left
    mkdir -p "$cache/download"
    if ! (cd "$cache/download" && apt-get download -q "$package" >"$scratch/apt.log" 2>&1); then
      if [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq >>"$scratch/apt.log" 2>&1 || true
      elif sudo -n true 2>/dev/null; then
        sudo -n apt-get update -qq >>"$scratch/apt.log" 2>&1 || true
      fi
      (cd "$cache/download" && apt-get download -q "$package" >>"$scratch/apt.log" 2>&1) || {
        cat "$scratch/apt.log" >&2
        fail "apt-get download $package failed"
      }
    fi
    mkdir -p "$cache/debs"
    mv "$cache/download/${package}_"*.deb "$cache/debs/"
  done
}

prepare() {
  mkdir -p "$cache"
  exec 9>"$cache/.lock"
  flock 9  # another check may be filling the same cache
  local wanted=(linuxcnc-uspace) package deb
  for package in "${runtime[@]}"; do
    installed "$package" || wanted+=("$package")
  done
  download "${wanted[@]}"
  mkdir -p "$cache/root"
  for deb in "$cache/debs/"*.deb; do
    [ -e "$cache/root/.unpacked-$(basename "$deb")" ] && continue
    dpkg -x "$deb" "$cache/root"
    touch "$cache/root/.unpacked-$(basename "$deb")"
  done
  exec 9>&-
}

prepare
rs274="$cache/root/usr/bin/rs274"
[ -x "$rs274" ] || fail "no rs274 in the unpacked linuxcnc-uspace ($cache/root)"
librs274="$(find "$cache/root" -name 'librs274.so*' -print -quit)"
[ -n "$librs274" ] || fail "no librs274 in the unpacked linuxcnc-uspace ($cache/root)"
libraries="$(dirname "$librs274")"
for dir in "$cache/root/usr/lib/x86_64-linux-gnu" "$cache/root/lib/x86_64-linux-gnu"; do
  [ -d "$dir" ] && libraries="$libraries:$dir"
done
missing="$(LD_LIBRARY_PATH="$libraries" ldd "$rs274" | awk '/not found/ {print $1}' | sort -u | tr '\n' ' ')"
[ -z "$missing" ] || fail "rs274 needs libraries that are neither installed nor in the cache: $missing"

printf 'T1 P1 Z0 D0.125 ;engraving bit\n' >"$scratch/tools.tbl"
mkdir -p "$scratch/home"

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(find "$oracle/corpus" "$oracle/refusals" -name '*.ngc' | sort)
  [ ${#files[@]} -gt 0 ] || fail "no corpus in $oracle/corpus"
fi

# A file under refusals/ holds G-code that LinuxCNC refuses on its last line:
# rs274 must stop there and the reader must skip that line with a warning.
refusal_line() {
  case "$1" in
    "$oracle"/refusals/*) echo "--refused=$(grep -n '[^[:space:]]' "$1" | tail -n 1 | cut -d: -f1)" ;;
  esac
}

moves=0
disagree=()
for file in "${files[@]}"; do
  [ -r "$file" ] || fail "can't read $file"
  file="$(realpath "$file")"
  name="${file#"$root"/}"
  refused=0
  (cd "$scratch" && HOME="$scratch/home" LD_LIBRARY_PATH="$libraries" \
    timeout 60 "$rs274" -t "$scratch/tools.tbl" -g "$file" >"$scratch/rs274.out" 2>"$scratch/rs274.err" \
    </dev/null) || refused=1
  timeout 60 "$trace" "$file" >"$scratch/trace.out" || fail "gcode_trace failed on $name"
  expect="$(refusal_line "$file")"
  if count="$(python3 -I -S "$oracle/compare.py" $expect "$name" "$scratch/rs274.out" "$scratch/trace.out")" &&
     [ $refused -eq $([ -n "$expect" ] && echo 1 || echo 0) ]; then
    moves=$((moves + count))
  else
    if [ -n "$expect" ] && [ $refused -eq 0 ]; then
      echo "$name: rs274 read the file whole, though it stands among the refusals" >&2
    elif [ $refused -eq 1 ] && [ -z "$expect" ]; then
      # rs274 stops at the first error: the moves before it were compared.
      echo "$name: rs274 refused the file (only G-code that LinuxCNC runs belongs in the corpus):" >&2
      grep -v '^executing$' "$scratch/rs274.err" | sed 's/^/  rs274: /' >&2 || true
    fi
    disagree+=("$name")
  fi
done
[ ${#disagree[@]} -eq 0 ] ||
  fail "${#disagree[@]} of ${#files[@]} files disagree with LinuxCNC's interpreter (above): ${disagree[*]}"
echo "check-rs274: ${#files[@]} files, $moves moves agree with LinuxCNC's interpreter ($((SECONDS - started)) s)"
