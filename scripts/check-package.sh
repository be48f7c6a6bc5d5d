#!/usr/bin/env bash
# Builds the Debian package in build-package/ (or $KETRUN_PACKAGE_BUILD),
# runs lintian and appstreamcli on it, looks inside it, and starts
# the packaged window on a virtual display with a window manager, the way a
# person starts it from the desktop menu, then closes it through the window
# manager. Prints one line on success; "check-package: ..." and exit 1 on
# the first thing that is wrong.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KETRUN_PACKAGE_BUILD:-$root/build-package}"
scratch=""
xvfb_pid="" wm_pid="" app_pid="" window=""
failed=""
deadline=30 # seconds; only there to catch a hang

fail() {
  failed=1
  echo "check-package: $*" >&2
  exit 1
}

# Ends what this script started, newest first, on every way out.
stop() {
  local pid
  for pid in "$app_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait_until 10 gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

on_exit() {
  local status=$?
  trap - EXIT
  [ "$status" -ne 0 ] && [ -z "$failed" ] && echo "check-package: stopped by an unexpected error (status $status)" >&2
  stop
  [ -n "$scratch" ] && rm -rf "$scratch"
  exit "$status"
}
trap on_exit EXIT
trap 'fail "interrupted"' INT TERM

# Polls until the command succeeds or the given seconds pass.
wait_until() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# A child that has ended is a zombie until it is waited for, so kill -0
# alone can't tell.
gone() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [ -z "$state" ] || [ "$state" = Z ]
}

# The commands this check needs, each with the Debian package that has it.
check_tools() {
  local pair
  for pair in cmake:cmake cpack:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev file:file groff:groff-base \
    Xvfb:xvfb openbox:openbox wmctrl:wmctrl xdotool:xdotool xwininfo:x11-utils lintian:lintian \
    appstreamcli:appstream od:coreutils; do
    command -v "${pair%%:*}" >/dev/null || fail "${pair%%:*} is missing (Debian package ${pair#*:})"
  done
}

project_version() {
  sed -n 's/^project(Ketrun VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"
}

build_package() {
  local log="$build/check-package.log"
  mkdir -p "$build"
  rm -f "$build"/ketrun_*.deb
  {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKETRUN_BUILD_TESTS=OFF \
      -DKETRUN_BUILD_GUI=ON -DKETRUN_SANITIZE=OFF -DKETRUN_FUZZ=OFF &&
      cmake --build "$build" -j"$(jobs_to_use)" &&
      (cd "$build" && cpack -G DEB)
  } >"$log" 2>&1 || { tail -n 30 "$log" >&2; fail "building the package failed (log: $log)"; }
}

jobs_to_use() {
  local cores
  cores=$(nproc)
  echo $((cores < 2 ? cores : 2))
}

check_control() {
  local deb=$1 version=$2 depends
  [ "$(dpkg-deb -f "$deb" Package)" = ketrun ] || fail "package name is not ketrun"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -Eq '(^|, )libqt6widgets6 \(>= [0-9]' <<<"$depends" ||
    fail "Depends has no computed libqt6widgets6 dependency: $depends"
  grep -Eq '(^|, )libc6 \(>= [0-9]' <<<"$depends" || fail "Depends has no computed libc6 dependency: $depends"
  grep -Eq '(^|, )qt6-qpa-plugins(,|$| )' <<<"$depends" || fail "Depends lacks qt6-qpa-plugins: $depends"
}

# Every file and link in the package, and no empty folders left over from
# install rules that were not meant for it.
check_files() {
  local tree=$1 expected actual
  expected=$(printf '%s\n' ./usr/bin/ketrun ./usr/bin/ketrun-cli \
    ./usr/share/applications/org.example.ketrun.desktop \
    ./usr/share/doc/ketrun/changelog.Debian.gz \
    ./usr/share/doc/ketrun/copyright \
    ./usr/share/icons/hicolor/scalable/apps/ketrun.svg \
    ./usr/share/lintian/overrides/ketrun \
    ./usr/share/man/man1/ketrun-cli.1.gz \
    ./usr/share/man/man1/ketrun.1.gz \
    ./usr/share/metainfo/org.example.ketrun.metainfo.xml \
    ./usr/share/mime/packages/ketrun.xml | sort)
  actual=$(cd "$tree" && find . -mindepth 1 ! -type d | sort)
  [ "$actual" = "$expected" ] ||
    fail "the package's files are wrong; missing: $(comm -23 <(echo "$expected") <(echo "$actual") | xargs)" \
      "unexpected: $(comm -13 <(echo "$expected") <(echo "$actual") | xargs)"
  [ -z "$(cd "$tree" && find . -type d -empty)" ] || fail "the package holds empty folders"
  [[ -x $tree/usr/bin/ketrun && -x $tree/usr/bin/ketrun-cli ]] || fail "a program is not executable"
}

# Compressed with -9n: best compression (XFL 2), no file name and no time
# stamp in the header, so the same text always gives the same bytes.
check_gzip() {
  local file=$1 header
  gzip -t "$file" 2>/dev/null || fail "$(basename "$file") is not a valid gzip file"
  header=$(od -An -tx1 -N9 "$file" | xargs)
  [[ $header =~ ^1f\ 8b\ 08\ 00\ 00\ 00\ 00\ 00\ 02$ ]] ||
    fail "$(basename "$file") was not compressed with gzip -9n (header: $header)"
}

check_manpages() {
  local page warnings
  for page in "$1"/usr/share/man/man1/ketrun.1.gz "$1"/usr/share/man/man1/ketrun-cli.1.gz; do
    check_gzip "$page"
    warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "the manual page $(basename "$page") has groff warnings: $warnings"
  done
}

check_docs() {
  local doc=$1/usr/share/doc/ketrun
  check_gzip "$doc/changelog.Debian.gz"
  zcat "$doc/changelog.Debian.gz" | head -n 1 | grep -q "^ketrun ($(project_version))" ||
    fail "changelog.Debian.gz does not start with version $(project_version)"
  grep -q '^Copyright: .*Ketrun developers$' "$doc/copyright" || fail "the copyright file names no copyright holder"
}

# The launcher must name the installed program and icon, and hand it the
# files a file manager opens with it.
check_desktop_file() {
  local tree=$1 file=$1/usr/share/applications/org.example.ketrun.desktop exec icon report
  exec=$(sed -n 's/^Exec=//p' "$file")
  icon=$(sed -n 's/^Icon=//p' "$file")
  [ "$exec" = "ketrun %F" ] || fail "the desktop file's Exec is '$exec', not 'ketrun %F'"
  [ -x "$tree/usr/bin/${exec%% *}" ] || fail "the desktop file's Exec ($exec) is not an installed program"
  [ -f "$tree/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop file's Icon ($icon) is not installed"
  command -v desktop-file-validate >/dev/null || return 0
  report=$(desktop-file-validate "$file" 2>&1) || fail "desktop-file-validate: $report"
  ! grep -Eq 'error|warning' <<<"$report" || fail "desktop-file-validate: $report"
}

# The AppStream metainfo is valid and names the installed desktop file.
check_metainfo() {
  local tree=$1 file id report
  file=$tree/usr/share/metainfo/org.example.ketrun.metainfo.xml
  report=$(appstreamcli validate --no-net "$file" 2>&1) || fail "appstreamcli validate: $report"
  id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$file")
  [ "$(basename "$file")" = "$id.metainfo.xml" ] || fail "the metainfo file is not named after its id $id"
  [ -f "$tree/usr/share/applications/$id.desktop" ] || fail "no desktop file $id.desktop for the metainfo id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$file" ||
    fail "the metainfo does not launch $id.desktop"
}

# No lintian error or warning but those the package's override file
# justifies; the report is kept beside the package.
check_lintian() {
  local deb=$1 report=$build/lintian.log
  lintian --fail-on error,warning --display-info "$deb" >"$report" 2>&1 ||
    fail "lintian found errors or warnings: $(grep -E '^(E|W):' "$report" | head -n 20)$(printf '\n')(full report: $report)"
}

# The installed command line answers and converts a comment line.
check_cli() {
  local cli=$1/usr/bin/ketrun-cli version=$2 work=$scratch/cli said
  said=$("$cli" --version 2>&1) || fail "ketrun-cli --version failed: $said"
  [ "$said" = "ketrun-cli $version" ] || fail "ketrun-cli --version printed '$said', not 'ketrun-cli $version'"
  mkdir "$work"
  printf '(a (b))\nG1 X1 (feed)\n' >"$work/job.ngc"
  (cd "$work" && "$cli" --quiet job.ngc) || fail "the installed ketrun-cli could not convert a file"
  [ "$(cat "$work/job.gcode")" = "$(printf ';(a ;(b))\nG1 X1 (feed)')" ] || fail "the installed ketrun-cli converted wrongly"
}

display_ready() { [ -s "$scratch/display" ]; }
xvfb_settled() { display_ready || gone "$xvfb_pid"; }
wm_ready() { wmctrl -m >/dev/null 2>&1; }

start_desktop() {
  Xvfb -displayfd 3 -screen 0 1400x800x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until "$deadline" xvfb_settled || true
  display_ready || fail "Xvfb did not start: $(tail -n 5 "$scratch/xvfb.log")"
  DISPLAY=":$(head -n 1 "$scratch/display")"
  export DISPLAY
  mkdir "$scratch/wm"
  HOME="$scratch/wm" openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
  wm_pid=$!
  wait_until "$deadline" wm_ready || fail "openbox did not start: $(tail -n 5 "$scratch/openbox.log")"
}

# The main window of our own process, mapped and managed by the window manager.
find_window() {
  local id
  for id in $(xdotool search --name '^Ketrun$' 2>/dev/null); do
    [ "$(xdotool getwindowpid "$id" 2>/dev/null)" = "$app_pid" ] || continue
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' || continue
    wmctrl -l | grep -qi "^$(printf '0x%08x' "$id") " || continue
    window=$id
    return 0
  done
  return 1
}

app_gone() { gone "$app_pid"; }
window_or_end() { find_window || app_gone; }

# Reaps ketrun and fails unless it ended with status 0.
reap_app() {
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "ketrun ended with status $status $1: $(tail -n 5 "$scratch/ketrun.log")"
}

ini_value() {
  awk -v want_section="$2" -v want_key="$3" '
    function trim(s) { gsub(/^[ \t\r]+|[ \t\r]+$/, "", s); return s }
    /^[ \t]*\[/ { section = trim($0); gsub(/^\[|\]$/, "", section); next }
    section == want_section && index($0, "=") {
      key = trim(substr($0, 1, index($0, "=") - 1))
      if (tolower(key) == want_key) { print trim(substr($0, index($0, "=") + 1)); exit }
    }' "$1"
}

# The factory values the program writes when there is no settings file.
check_ini() {
  local ini=$1 section toolchange flag
  [ -f "$ini" ] || fail "ketrun did not write Ketrun.ini in its working folder"
  for section in Default User; do
    toolchange="M0 ==== TOOL CHANGE ===="
    [ "$section" = User ] && toolchange="M0"
    [ "$(ini_value "$ini" "$section" extension)" = gcode ] || fail "Ketrun.ini [$section] extension is not gcode"
    [ "$(ini_value "$ini" "$section" commentchar)" = ";" ] || fail "Ketrun.ini [$section] commentchar is not ;"
    [ "$(ini_value "$ini" "$section" toolchange)" = "$toolchange" ] ||
      fail "Ketrun.ini [$section] toolchange is not '$toolchange'"
    flag=$(ini_value "$ini" "$section" concatenate | tr '[:upper:]' '[:lower:]')
    [[ $flag =~ ^(yes|true|on|1)$ ]] || fail "Ketrun.ini [$section] concatenate is not on ('$flag')"
  done
}

# Starts the installed ketrun in the folder $1 with the arguments after it and
# waits for its window (in $window).
start_app() {
  local work=$1
  shift
  (cd "$work" && exec env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$scratch/runtime" \
    "$@" >"$scratch/ketrun.log" 2>&1) &
  app_pid=$!
  window=""
  wait_until "$deadline" window_or_end ||
    fail "no viewable Ketrun window appeared within $deadline s: $(tail -n 5 "$scratch/ketrun.log")"
  [ -n "$window" ] || { reap_app "before its window appeared"; fail "ketrun ended before its window appeared"; }
}

# Closes the window through the window manager; the program must end with it.
close_app() {
  wmctrl -i -c "$window" || fail "wmctrl could not close the window"
  wait_until "$deadline" app_gone || fail "ketrun did not end within $deadline s after its window was closed"
  reap_app "after its window was closed"
}

check_window() {
  local tree=$1 work=$scratch/home left
  mkdir "$work" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  start_app "$work" "$tree/usr/bin/ketrun"
  check_ini "$work/Ketrun.ini"
  close_app
  left=$(find "$work" -mindepth 1 -printf '%f ')
  [ "$left" = "Ketrun.ini " ] || fail "ketrun left other files in its folder: $left"
}

# "Open with Ketrun" on a job's MAIN file, as a file manager runs the desktop
# entry's Exec, then Ctrl+F takes the clean-up files beside it and
# Ctrl+Return joins the job.
check_open_with() {
  local tree=$1 job=$scratch/job exec command expected
  mkdir "$job"
  printf '(Engrave)\nG1 X1\n' >"$job/sign.ngc"
  printf '(V-carve)\nG1 Z-1\n' >"$job/sign_v_clean.ngc"
  printf '(Clean)\nG1 Z-2\n' >"$job/sign_clean.ngc"
  exec=$(sed -n 's/^Exec=//p' "$tree/usr/share/applications/org.example.ketrun.desktop")
  read -ra command <<<"${exec/\%F/$job/sign.ngc}"
  command[0]=$tree/usr/bin/${command[0]}
  start_app "$scratch/home" "${command[@]}"
  xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+f key --clearmodifiers ctrl+Return ||
    fail "xdotool could not type in the window"
  wait_until "$deadline" test -f "$job/sign.gcode" ||
    fail "Ctrl+F and Ctrl+Return in the window opened with sign.ngc wrote no sign.gcode"
  expected=$(printf '%s\n' ';(Engrave)' 'G1 X1' "; Concatonated file $job/sign_v_clean.ngc below here" \
    ';(V-carve)' 'G1 Z-1' '' '; #####Tool change line added below here' M400 'G0 Z40 F300' 'G0 X0 Y0 F500' M400 \
    'M0 ==== TOOL CHANGE ====' "; Concatonated file $job/sign_clean.ngc below here" ';(Clean)' 'G1 Z-2')
  [ "$(cat "$job/sign.gcode")" = "$expected" ] || fail "the joined sign.gcode is wrong: $(cat "$job/sign.gcode")"
  close_app
}

main() {
  local version arch deb tree
  check_tools
  version=$(project_version)
  [ -n "$version" ] || fail "no project version in CMakeLists.txt"
  arch=$(dpkg --print-architecture)
  build_package
  deb="$build/ketrun_${version}_${arch}.deb"
  [ -f "$deb" ] || fail "cpack made no $(basename "$deb")"
  check_control "$deb" "$version"
  check_lintian "$deb"
  scratch=$(mktemp -d)
  tree="$scratch/root"
  dpkg -x "$deb" "$tree"
  check_files "$tree"
  check_manpages "$tree"
  check_docs "$tree"
  check_desktop_file "$tree"
  check_metainfo "$tree"
  check_cli "$tree" "$version"
  start_desktop
  check_window "$tree"
  check_open_with "$tree"
  echo "check-package: $(basename "$deb") passed: lintian and appstreamcli clean, files in place, ketrun-cli $version runs," \
    "the window opened on $DISPLAY, wrote Ketrun.ini and closed cleanly, and joined a job opened with it (${SECONDS} s)"
}

main "$@"
