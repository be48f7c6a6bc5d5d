#!/usr/bin/env bash
# Builds Ketrun and starts it in the current folder (where Ketrun.ini lives).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DKETRUN_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" --target ketrun -j"$(nproc)"
exec "$root/build/src/app/ketrun"
