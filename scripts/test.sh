#!/usr/bin/env bash
# Builds both presets and runs every test: native (plain and sanitized), fuzzing of the
# template and candle-file readers, and the end-to-end checks of Lousaviva.exe under Wine
# on a virtual display.
#
# The end-to-end checks spend their time waiting on Wine and the virtual display, not on the
# processors, so they run beside the rest: first the Windows build and the two native
# programs they need, then the checks in the background while the native tests, the
# sanitized build and its tests and the fuzzing go on in the foreground (niced, so the
# program under Wine keeps the processors it needs to answer in time).
#
# Each stage writes its own log in build/test-logs/<stage>.log; a stage that fails has its
# log printed, and the summary lists every stage with its time and result. Any failed stage
# fails the command.
set -uo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
jobs=$(nproc 2>/dev/null || echo 2)
logs=build/test-logs
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs"/*.result

# Compiler cache shared by the three native builds and the fuzz build; a developer's second
# run costs minutes. A fresh machine starts with an empty cache.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}

# stage NAME COMMAND...: runs the command with its output in the stage's log; records the
# time and result; prints the log when it fails. Returns the command's status.
stage() {
  local name=$1 t0 status
  shift
  t0=$(date +%s)
  echo "== $name ($(date +%T))"
  "$@" >"$logs/$name.log" 2>&1
  status=$?
  local took=$(( $(date +%s) - t0 ))
  if [ $status -eq 0 ]; then
    echo "$name $took PASS" >"$logs/$name.result"
    echo "== $name passed in $took s"
  else
    echo "$name $took FAIL" >"$logs/$name.result"
    echo "== $name FAILED in $took s (status $status); its log, $logs/$name.log:"
    cat "$logs/$name.log"
    echo "== end of $name's log"
  fi
  return $status
}

# Prints the summary and exits with the overall status.
finish() {
  local failed=0 name took result
  echo
  echo "== summary (wall time $(( $(date +%s) - start )) s)"
  for name in deps native-tools windows-build e2e native-build native-tests asan-build asan-tests fuzz; do
    if [ -f "$logs/$name.result" ]; then
      read -r _ took result <"$logs/$name.result"
      printf '   %-14s %6s s  %s\n' "$name" "$took" "$result"
      [ "$result" = PASS ] || failed=1
    else
      printf '   %-14s %8s  %s\n' "$name" "" "not run"
      failed=1
    fi
  done
  for count in "$logs"/*.count; do
    [ -f "$count" ] && echo "   $(cat "$count")"
  done
  if [ $failed -eq 0 ]; then
    echo "== all tests passed in $(( $(date +%s) - start )) s"
  else
    echo "== some stages failed or did not run: see above"
  fi
  exit $failed
}

native_build_e2e_tools() {
  scripts/configure.sh linux &&
    cmake --build --preset linux -j"$jobs" --target lousaviva-conta lousaviva-sim
}
windows_build() {
  scripts/configure.sh windows &&
    cmake --build --preset windows -j"$jobs" &&
    scripts/check-imports.sh build/windows/src/platform/win32/Lousaviva.exe
}
native_build_rest() { cmake --build --preset linux -j"$jobs"; }
native_tests() { ctest --preset linux -j"$jobs"; }
asan_build() {
  scripts/configure.sh linux-asan && cmake --build --preset linux-asan -j"$jobs"
}
asan_tests() {
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset linux-asan -j"$jobs"
}
fuzz() {
  scripts/fuzz.sh 60 template_reader && scripts/fuzz.sh 30 candle_reader
}
# Counts of what ran, for the summary: "N tests" from ctest's own last line.
count_tests() {
  local name=$1 label=$2
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/$name.log" | tail -n 1)
  [ -n "$line" ] && echo "$label: $line" >"$logs/$name.count"
}

stage deps scripts/deps.sh || finish

# What the end-to-end checks need first: the Windows program, and the account service and the
# simulator of the native build.
stage native-tools native_build_e2e_tools || finish
stage windows-build windows_build || finish

# The checks in the background, with their own log; two at a time on their own displays.
(
  stage e2e e2e/run_all.sh >/dev/null
  grep -E '^e2e: [0-9]+ checks' "$logs/e2e.log" | tail -n 1 >"$logs/e2e.count"
) &
e2e_pid=$!

# The computing stages, niced beside the checks (in a subshell whose children inherit it).
# A failed build stops the chain; failed tests do not stop the next stages. The checks are
# waited for and reported either way.
(
  renice -n 10 -p "$BASHPID" >/dev/null 2>&1 || true
  stage native-build native_build_rest || exit 1
  stage native-tests native_tests
  count_tests native-tests "native tests"
  stage asan-build asan_build || exit 1
  stage asan-tests asan_tests
  count_tests asan-tests "sanitized tests"
  stage fuzz fuzz
)
wait "$e2e_pid"
finish
