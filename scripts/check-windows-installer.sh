#!/usr/bin/env bash
# Ketrun's Windows installer from end to end, under Wine, in a Wine prefix made
# for this run and on a virtual display with a window manager:
#   - installed silently, its files, Start-menu shortcut and registry entries
#     are there, and a file type's default program stays what it was;
#   - Ketrun, started from its shortcut with a real F-Engrave job on its
#     command line, takes the job's clean-up files (Ctrl+F) and joins them
#     (Start, Ctrl+Return); the file it writes must be the Linux ketrun-cli's
#     with every LF made CR LF, and Ketrun.ini lands in the shortcut's folder;
#   - uninstalled silently, the program, its shortcut and its registry entries
#     are gone, while Ketrun.ini and the other program's file type stay;
#   - installed into a folder of the user's choice and installed again without
#     naming it, the upgrade goes to that folder.
# Wine is started again only when Wine itself failed to start, never when a
# check failed. Prints one line on success; "check-windows-installer: ..." and
# exit 1 on the first thing that is wrong.
#
# Usage: scripts/check-windows-installer.sh [INSTALLER]
#   without INSTALLER, scripts/package-windows.sh makes one first.
# Environment: KETRUN_WINDOWS_SCREENSHOT=FILE.png keeps a screenshot of the
# installed window after the join; JOBS (default nproc) for the builds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
work="" xvfb_pid="" wm_pid="" window="" still_image="" failed=""
deadline=60 # seconds; only there to catch a hang

fail() {
  failed=1
  echo "check-windows-installer: $*" >&2
  exit 1
}

# Ends what this run started: the Wine processes of its own prefix, the window
# manager and the display.
on_exit() {
  local status=$? pid
  trap - EXIT
  [ "$status" -ne 0 ] && [ -z "$failed" ] && echo "check-windows-installer: stopped by an unexpected error (status $status)" >&2
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
  fi
  for pid in "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -n "$work" ] && rm -rf "$work"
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
    sleep 0.2
  done
}

check_tools() {
  local pair
  for pair in wine:wine wineserver:wine wineboot:wine Xvfb:xvfb openbox:openbox xdotool:xdotool \
    wmctrl:wmctrl import:imagemagick perl:perl; do
    command -v "${pair%%:*}" >/dev/null || fail "${pair%%:*} is missing (Debian package ${pair#*:})"
  done
}

# --- Wine -------------------------------------------------------------------

wine_log() { echo "$work/wine-stderr.log"; }

# Wine's own failures to start, as opposed to a program's.
wine_did_not_start() {
  grep -Eq 'wine client error|Connection reset by peer|could not load kernel32\.dll' "$(wine_log)"
}

# Runs a Wine command, its errors in $(wine_log). Only when Wine itself failed
# to start is the command run again (at most three times in all).
wine_run() {
  local attempt status
  for attempt in 1 2 3; do
    status=0
    "$@" 2>"$(wine_log)" || status=$?
    [ "$status" -ne 0 ] && wine_did_not_start || return "$status"
    echo "check-windows-installer: Wine did not start ($(grep -m 1 -E 'wine client|Connection|kernel32' "$(wine_log)"))," \
      "attempt $attempt of 3" >&2
    sleep 2
  done
  return "$status"
}

wine_errors() { tail -n 5 "$(wine_log)" | tr -d '\r'; }

# The names in a folder, sorted, on one line.
names_in() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' 2>&1 | LC_ALL=C sort | paste -sd ' '; }

# The display comes first, so that the one Wine prefix of the run only ever
# has a wineserver with that display.
start_desktop() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until 30 test -s "$work/display" || fail "Xvfb did not start: $(tail -n 5 "$work/xvfb.log")"
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
  mkdir "$work/wm-home"
  HOME="$work/wm-home" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  wait_until 30 wmctrl -m >/dev/null 2>&1 || fail "openbox did not start: $(tail -n 5 "$work/openbox.log")"
}

# A new prefix, initialised and waited for before anything else runs in it;
# Wine's own fonts in it, or text falls back to a serif.
start_wine() {
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wine_run wineboot --init >/dev/null || fail "wineboot could not make the Wine prefix: $(wine_errors)"
  timeout "$deadline" wineserver -w || fail "Wine did not settle within $deadline s of wineboot"
  if compgen -G "/usr/share/wine/fonts/*" >/dev/null; then
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
}

# A Windows folder as Wine's environment names it, e.g. APPDATA.
windows_variable() {
  local value
  value="$(wine_run wine cmd /c "echo %$1%" | tr -d '\r')" || fail "Wine's cmd could not name %$1%: $(wine_errors)"
  [[ $value == [Cc]:\\* ]] || fail "%$1% is not on drive C: '$value'"
  echo "$value"
}

# C:\a\b as a path in the prefix.
unix_path() {
  local rest="${1#?:\\}"
  echo "$WINEPREFIX/drive_c/${rest//\\//}"
}

# Every value under the keys and their subkeys, one KEY|NAME|TYPE|DATA line
# each (KEY as HKEY_CURRENT_USER\...). Missing keys give no lines.
registry() {
  local key
  for key in "$@"; do
    # reg fails on a missing key, which is an answer here, not an error.
    wine_run wine reg query "$key" /s || true
  done | tr -d '\r' |
    awk '/^HKEY_/ { key = $0; next } /^    / { split(substr($0, 5), f, /    /); print key "|" f[1] "|" f[2] "|" f[3] }'
}

classes='HKEY_CURRENT_USER\Software\Classes'
uninstall_key='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ketrun'
registered_keys=("$uninstall_key" "$classes\\Applications\\ketrun.exe" "$classes\\Ketrun.GCode"
  "$classes\\.ngc" "$classes\\.nc" "$classes\\.tap")

# Another program's claim on .ngc files: the default program and a name in
# "Open with". Ketrun must add itself beside them and leave them.
seed_other_program() {
  {
    wine_run wine reg add "$classes\\.ngc" /ve /d OtherViewer.ngc /f >/dev/null &&
      wine_run wine reg add "$classes\\.ngc\\OpenWithProgids" /v OtherViewer.ngc /f >/dev/null
  } || fail "could not register another program for .ngc: $(wine_errors)"
}
other_program_lines() {
  printf '%s\n' "$classes\\.ngc|(Default)|REG_SZ|OtherViewer.ngc" "$classes\\.ngc\\OpenWithProgids|OtherViewer.ngc|REG_SZ|"
}

# --- the installed program ------------------------------------------------

# From a batch file, as an administrator deploys it: /D= takes the rest of
# the line, spaces and all, and must not arrive in quotes, as Wine would pass
# it. A batch file also waits for the installer to end.
install_silently() {
  local setup
  setup="C:\\setup\\$(basename "$installer")"
  mkdir -p "$(unix_path 'C:\setup')"
  cp "$installer" "$(unix_path "$setup")"
  printf '@%s /S%s\r\n@exit /b %%errorlevel%%\r\n' "$setup" "${1:+ $1}" >"$(unix_path 'C:\setup\install.bat')"
  wine_run wine cmd /c 'C:\setup\install.bat' || fail "the silent install failed (status $?): $(wine_errors)"
}

# The registry as the installer must leave it for a program in $1.
expected_registry() {
  local folder=$1 exe="$1\\ketrun.exe" open_command extension
  open_command="\"$1\\ketrun.exe\" \"%1\""
  printf '%s\n' "$uninstall_key|DisplayName|REG_SZ|Ketrun" \
    "$uninstall_key|DisplayVersion|REG_SZ|$version" \
    "$uninstall_key|Publisher|REG_SZ|$publisher" \
    "$uninstall_key|DisplayIcon|REG_SZ|$exe,0" \
    "$uninstall_key|InstallLocation|REG_SZ|$folder" \
    "$uninstall_key|UninstallString|REG_SZ|\"$folder\\uninstall.exe\"" \
    "$uninstall_key|QuietUninstallString|REG_SZ|\"$folder\\uninstall.exe\" /S" \
    "$classes\\Applications\\ketrun.exe|FriendlyAppName|REG_SZ|Ketrun" \
    "$classes\\Applications\\ketrun.exe\\shell\\open\\command|(Default)|REG_SZ|$open_command" \
    "$classes\\Ketrun.GCode\\shell\\open\\command|(Default)|REG_SZ|$open_command"
  for extension in .ngc .nc .tap; do
    printf '%s\n' "$classes\\Applications\\ketrun.exe\\SupportedTypes|$extension|REG_SZ|" \
      "$classes\\$extension\\OpenWithProgids|Ketrun.GCode|REG_NONE|"
  done
  other_program_lines
}

# Files, shortcut, registry and a program that runs, for an install in the
# Windows folder $1.
check_installed() {
  local folder=$1 dir said registered missing extra size
  dir="$(unix_path "$folder")"
  [ "$(names_in "$dir")" = "LICENSE.txt ketrun-cli.exe ketrun.exe uninstall.exe" ] ||
    fail "the program folder $folder holds: $(names_in "$dir")"
  [ -f "$shortcut_unix" ] || fail "no Start-menu shortcut $shortcut"
  said="$(wine_run wine "$dir/ketrun-cli.exe" --version | tr -d '\r')" ||
    fail "the installed ketrun-cli.exe did not run: $(wine_errors)"
  [ "$said" = "ketrun-cli $version" ] || fail "the installed ketrun-cli.exe --version said '$said', not 'ketrun-cli $version'"

  registered="$(registry "${registered_keys[@]}")"
  missing="$(comm -23 <(expected_registry "$folder" | sort) <(sort <<<"$registered"))"
  [ -z "$missing" ] || fail "registry entries missing or wrong after the install: $missing"$'\n'"registry: $registered"
  # Nothing more under the file types: above all, no default program.
  extra="$(comm -13 <(expected_registry "$folder" | sort) <(sort <<<"$registered") | grep -E '\\\.(ngc|nc|tap)(\\|\|)')" &&
    fail "the install wrote more under the file types than Ketrun's name in Open with: $extra"
  size="$(key="$uninstall_key" awk -F'|' '$1 == ENVIRON["key"] && $2 == "EstimatedSize" { print $4 }' <<<"$registered")"
  if [ -z "$size" ] || [ "$((size))" -lt "$(($(stat -c %s "$dir/ketrun.exe") / 1024))" ]; then
    fail "the uninstall entry's EstimatedSize (${size:-none} KiB) is less than ketrun.exe alone"
  fi
}

check_uninstalled() {
  local folder=$1 left unexpected
  [ ! -e "$(unix_path "$folder")" ] || fail "the uninstaller left $folder: $(names_in "$(unix_path "$folder")")"
  [ ! -e "$shortcut_unix" ] || fail "the uninstaller left the shortcut $shortcut"
  left="$(registry "${registered_keys[@]}")"
  unexpected="$(comm -13 <(other_program_lines | sort) <(sort <<<"$left"))"
  [ -z "$unexpected" ] || fail "registry entries left after the uninstall: $unexpected"
  [ "$(comm -23 <(other_program_lines | sort) <(sort <<<"$left"))" = "" ] ||
    fail "the uninstall removed the other program's .ngc entries: $(sort <<<"$left")"
}

# The uninstaller runs a copy of itself from the temporary folder, so that it
# can remove itself, and returns at once: wait until Wine has nothing left.
uninstall_silently() {
  local folder=$1
  wine_run wine "$(unix_path "$folder")/uninstall.exe" /S || fail "the silent uninstall failed: $(wine_errors)"
  timeout "$deadline" wineserver -w || fail "the uninstaller did not end within $deadline s"
}

# --- the window -------------------------------------------------------------

# The main window, mapped and managed by the window manager.
find_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Ketrun$' 2>/dev/null); do
    wmctrl -l | grep -qi "^$(printf '0x%08x' "$id") " || continue
    window=$id
    return 0
  done
  return 1
}
window_gone() { ! xdotool search --onlyvisible --name '^Ketrun$' >/dev/null 2>&1; }

type_in_window() {
  xdotool "$@" 2>"$work/xdotool.log" || fail "xdotool $1 failed: $(tail -n 3 "$work/xdotool.log")"
}

# A digest of what the window shows.
window_image() {
  import -window "$window" "rgb:$work/window.rgb" 2>/dev/null && [ -s "$work/window.rgb" ] &&
    md5sum <"$work/window.rgb" | cut -d ' ' -f 1
}

# The same picture twice, 0.3 s apart (kept in $still_image).
window_still() {
  local first second
  first="$(window_image)" || return 1
  sleep 0.3
  second="$(window_image)" || return 1
  [ "$second" = "$first" ] && still_image=$first
}
window_changed_from() {
  local now
  now="$(window_image)" && [ "$now" != "$1" ]
}

# Complete once its size holds still for half a second.
file_complete() {
  local size
  [ -s "$1" ] || return 1
  size=$(stat -c %s "$1")
  sleep 0.5
  [ "$(stat -c %s "$1")" = "$size" ]
}

# As a person does it: Ketrun started from its Start-menu shortcut with the
# MAIN file, Ctrl+F, Ctrl+Return, then the window closed.
join_in_window() {
  local job=$1 job_dir
  job_dir="$(unix_path "$job")"
  wine_run wine start "$shortcut" "$job\\text.ngc" || fail "Wine could not start the shortcut: $(wine_errors)"
  wait_until "$deadline" find_window || fail "no Ketrun window appeared within $deadline s"
  type_in_window windowactivate --sync "$window"
  # Keys typed before Wine has given the window its focus are lost: type once
  # the window has drawn itself active, and Start only after Ctrl+F showed.
  wait_until "$deadline" window_still || fail "the Ketrun window kept changing for $deadline s"
  type_in_window key --clearmodifiers ctrl+f
  wait_until "$deadline" window_changed_from "$still_image" || fail "Ctrl+F changed nothing in the window"
  wait_until "$deadline" window_still || fail "the Ketrun window kept changing for $deadline s after Ctrl+F"
  type_in_window key --clearmodifiers ctrl+Return
  wait_until "$deadline" file_complete "$job_dir/text.gcode" ||
    fail "Ctrl+F and Ctrl+Return wrote no text.gcode within $deadline s"
  if [ -n "${KETRUN_WINDOWS_SCREENSHOT:-}" ]; then
    wait_until "$deadline" window_still || fail "the Ketrun window kept changing for $deadline s after Start"
    import -window root "$KETRUN_WINDOWS_SCREENSHOT" || fail "import could not take the screenshot"
  fi
  wmctrl -i -c "$window" || fail "wmctrl could not close the window"
  wait_until "$deadline" window_gone || fail "the Ketrun window did not close within $deadline s"
  timeout "$deadline" wineserver -w || fail "Ketrun did not end within $deadline s after its window closed"
}

# The Linux ketrun-cli joins a copy of the job in a Linux folder; its file,
# with that folder named as the window named the Windows one (the marker
# lines hold the paths) and every LF made CR LF, must be the window's file.
compare_with_linux() {
  local job=$1 windows_file=$2 linux_dir="$work/linux/F-Engrave jobs/Ko sign" name expected
  mkdir -p "$linux_dir"
  cp "$sample"/*.ngc "$linux_dir"
  (cd "$work/linux" && "$linux_cli" --quiet --vclean "$linux_dir/text_v_clean.ngc" \
    --clean "$linux_dir/text_clean.ngc" "$linux_dir/text.ngc") || fail "the Linux ketrun-cli could not join the job"
  grep -q "text_clean.ngc below here" "$linux_dir/text.gcode" || fail "the Linux ketrun-cli's file has no CLEAN marker line"
  for name in "$job\\" "${job//\\//}/"; do
    expected="$work/expected.gcode"
    perl -pe 'BEGIN { ($from, $to) = splice @ARGV, 0, 2 } s/\Q$from\E/$to/g; s/\n/\r\n/' \
      "$linux_dir/" "$name" "$linux_dir/text.gcode" >"$expected"
    cmp -s "$windows_file" "$expected" && return 0
  done
  fail "the window's text.gcode is not the Linux file with CR LF line ends: $(cmp "$windows_file" "$expected" 2>&1 |
    sed "s|$work/||g")"
}

check_job() {
  local job='C:\F-Engrave jobs\Ko sign' job_dir settings_dir
  job_dir="$(unix_path "$job")"
  settings_dir="$(unix_path "$appdata\\Ketrun")"
  mkdir -p "$job_dir"
  cp "$sample"/*.ngc "$job_dir"
  join_in_window "$job"
  [ "$(names_in "$settings_dir")" = "Ketrun.ini" ] ||
    fail "the shortcut's folder $appdata\\Ketrun holds '$(names_in "$settings_dir")', not Ketrun.ini alone"
  [ "$(names_in "$job_dir")" = "text.gcode text.ngc text_clean.ngc text_v_clean.ngc" ] ||
    fail "the job folder holds: $(names_in "$job_dir")"
  compare_with_linux "$job" "$job_dir/text.gcode"
}

# --- the run --------------------------------------------------------------

prepare() {
  local copyright
  "$root/scripts/install-deps.sh" >&2
  check_tools
  installer="${1:-}"
  if [ -z "$installer" ]; then
    installer="$(bash "$root/scripts/package-windows.sh" "$work/installer")" || fail "package-windows.sh failed"
  fi
  [ -f "$installer" ] || fail "no installer $installer"
  installer="$(cd "$(dirname "$installer")" && pwd)/$(basename "$installer")"
  version="$(sed -n 's/^project(Ketrun VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
  copyright="$(sed -n 's/^Copyright: *//p' "$root/packaging/copyright" | head -n 1)"
  publisher="${copyright#"${copyright%%[!-0-9, ]*}"}" # the years off
  sample="$root/tests/carving/vcarve_inch"
  [ -f "$sample/text.ngc" ] || fail "no V-carve job (text.ngc, text_v_clean.ngc, text_clean.ngc) to open"
  linux_cli="$root/build/src/cli/ketrun-cli"
  [ -f "$root/build/CMakeCache.txt" ] || cmake -S "$root" -B "$root/build" >&2 || fail "could not configure build/"
  [ -x "$linux_cli" ] || cmake --build "$root/build" -j"$jobs" --target ketrun-cli >&2 ||
    fail "no Linux ketrun-cli in build/ to compare with"
}

main() {
  local default_folder custom_folder='C:\CNC Tools\Ketrun' ini
  work="$(mktemp -d "${TMPDIR:-/tmp}/ketrun-installer-check.XXXXXX")"
  prepare "$@"
  start_desktop
  start_wine
  appdata="$(windows_variable APPDATA)"
  default_folder="$(windows_variable LOCALAPPDATA)\\Programs\\Ketrun"
  shortcut="$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Ketrun.lnk"
  shortcut_unix="$(unix_path "$shortcut")"
  ini="$(unix_path "$appdata\\Ketrun\\Ketrun.ini")"
  seed_other_program

  install_silently
  check_installed "$default_folder"
  check_job
  cp "$ini" "$work/Ketrun.ini.before"
  uninstall_silently "$default_folder"
  check_uninstalled "$default_folder"
  cmp -s "$ini" "$work/Ketrun.ini.before" || fail "the uninstall changed or removed Ketrun.ini"

  # An upgrade over a damaged install in a folder of the user's choice.
  install_silently "/D=$custom_folder"
  check_installed "$custom_folder"
  printf 'damaged' >"$(unix_path "$custom_folder")/ketrun-cli.exe"
  install_silently
  [ ! -e "$(unix_path "$default_folder")" ] || fail "installing again went to $default_folder, not to $custom_folder"
  check_installed "$custom_folder"
  uninstall_silently "$custom_folder"
  check_uninstalled "$custom_folder"
  cmp -s "$ini" "$work/Ketrun.ini.before" || fail "installing again or uninstalling changed Ketrun.ini"

  echo "Windows installer: $(basename "$installer") installs, upgrades in place and uninstalls silently under Wine;" \
    "Ketrun started from its shortcut joined the V-carve job into the Linux file with CR LF line ends (${SECONDS} s)"
}

main "$@"
