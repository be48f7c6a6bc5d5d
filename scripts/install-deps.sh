#!/usr/bin/env bash
# Installs the Debian packages the build needs that are not installed yet.
# Usage: scripts/install-deps.sh [extra packages...]
set -euo pipefail

packages=(
  cmake g++ make pkg-config ccache qt6-base-dev libgtest-dev libcli11-dev nlohmann-json3-dev
  python3  # the comparison with LinuxCNC's interpreter, and rs274's own embedded Python
  clang-14 libclang-rt-14-dev           # sanitizer and fuzz builds
  g++-mingw-w64-x86-64-posix wine wine64 fonts-wine nsis  # the Windows build, its tests under Wine, the installer
  qt6-base-dev-tools ninja-build xz-utils perl  # the Qt for Windows, built from Debian's source with the host's Qt tools
  dpkg-dev file qt6-qpa-plugins xvfb openbox wmctrl xdotool x11-utils desktop-file-utils groff-base lintian appstream  # the package test
  at-spi2-core dbus-daemon python3-pyatspi imagemagick  # the accessibility test (its own buses) and screenshots
  "$@"
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
