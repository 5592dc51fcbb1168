#!/usr/bin/env bash
# Builds both presets and runs every test: native (plain and sanitized), fuzzing of
# the template and candle-file readers, and the end-to-end checks of Lousaviva.exe under Wine
# on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
jobs=$(nproc 2>/dev/null || echo 2)

scripts/deps.sh

echo "== native build and tests"
cmake --preset linux >/dev/null
cmake --build --preset linux -j"$jobs"
ctest --preset linux -j"$jobs"

echo "== sanitized build and tests"
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset linux-asan -j"$jobs"

echo "== fuzzing the template and candle-file readers"
scripts/fuzz.sh 60 template_reader
scripts/fuzz.sh 30 candle_reader

echo "== Windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs"
scripts/check-imports.sh build/windows/src/platform/win32/Lousaviva.exe

echo "== end-to-end checks under Wine"
e2e/run_all.sh

echo "== all tests passed in $(( $(date +%s) - start )) s"
