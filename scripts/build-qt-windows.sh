#!/usr/bin/env bash
# Builds the static Qt for Windows (MinGW-w64) that Ketrun's window needs,
# from Debian's own qt6-base source package, once a machine. The result lives
# outside the checkout, in a cache folder named after the Qt version and a
# digest of the configure flags; a run that finds it complete reuses it.
#
# Usage: scripts/build-qt-windows.sh          prints the folder (the Qt prefix)
# Environment: JOBS (default nproc), XDG_CACHE_HOME.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"

# The host's Qt tools (moc, rcc, uic) must be the same version as the source.
debian_version="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)"
version="${debian_version%%[-+]*}"
[ -n "$version" ] || {
  echo "build-qt-windows: qt6-base-dev-tools is not installed" >&2
  exit 1
}

configure_flags=(
  -release -static -prefix @PREFIX@
  -qt-host-path /usr
  -nomake examples -nomake tests
  -no-opengl -no-dbus -no-icu -no-glib
  -qt-zlib -qt-pcre -qt-libpng -qt-freetype -qt-harfbuzz -no-libjpeg
  -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-xml
  -no-feature-concurrent -no-feature-vulkan
  # Debian's source has no wintab; without direct2d the platform plugin still
  # wants DirectWrite's font database unless directwrite3 is off too.
  -no-feature-tabletevent -no-feature-direct2d -no-feature-directwrite3
)
# The digest of the flags and of the toolchain file's text (not its path:
# every checkout of the project finds the same Qt).
digest="$(printf '%s\n' "${configure_flags[@]}" "$(sha256sum <"$root/cmake/mingw-w64-x86_64.cmake")" |
  sha256sum | cut -c1-12)"
prefix="${XDG_CACHE_HOME:-$HOME/.cache}/ketrun/qt-$version-mingw-static-$digest"

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/ketrun-qt.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Debian's source package, through a private deb-src list: the system's own
# apt sources stay as they are.
fetch_source() {
  mkdir -p "$work/apt/lists/partial" "$work/apt/parts" "$work/src"
  # The host's Qt tools may come from an update of the release: its source is
  # looked for there too.
  local keys=/usr/share/keyrings/debian-archive-keyring.gpg
  cat >"$work/apt/sources.list" <<EOF
deb-src [signed-by=$keys] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keys] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$keys] http://deb.debian.org/debian-security bookworm-security main
EOF
  local apt_options=(
    -o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts="$work/apt/parts"
    -o Dir::State::Lists="$work/apt/lists" -o APT::Sandbox::User=root
  )
  apt-get "${apt_options[@]}" update -qq >&2
  (cd "$work/src" && apt-get "${apt_options[@]}" source --download-only -qq "qt6-base=$debian_version" >&2)
  local tarball
  tarball="$(ls "$work/src"/qt6-base_*.orig.tar.* | head -n 1)"
  tar -xf "$tarball" -C "$work/src"
}

build() {
  local source
  source="$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'qtbase*' | head -n 1)"
  mkdir -p "$work/build"
  local flags=("${configure_flags[@]/@PREFIX@/$prefix}")
  (cd "$work/build" &&
    "$source/configure" "${flags[@]}" -- \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DCMAKE_CROSSCOMPILING_EMULATOR= >&2)
  cmake --build "$work/build" --parallel "$jobs" >&2
  rm -rf "$prefix"
  cmake --install "$work/build" >&2
  touch "$prefix/.complete"
}

echo "build-qt-windows: building Qt $version for Windows into $prefix (about 20-40 minutes)" >&2
fetch_source
build
echo "$prefix"
