#!/usr/bin/env bash
# Configures one CMake preset (linux, linux-asan, windows). A build folder configured
# earlier with another generator is configured anew (the presets build with Ninja).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
dir=build/$preset
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
  echo "configure: $dir was made with another generator; configuring it anew"
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
cmake --preset "$preset" >/dev/null
