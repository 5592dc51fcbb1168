#!/usr/bin/env bash
# Runs every end-to-end check in e2e/checks (each on a fresh display and program start).
# Wine on a virtual display now and then loses a window or an input event at start-up,
# so a failed check is run once more; a second failure fails the run. A check that passes
# only on its second run is listed as FLAKY at the end with the output of both runs, so an
# intermittent fault of the program is seen rather than hidden by the retry.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_prepare_prefix || exit 1
failed=0
flaky=()

# Runs one check with its output on the console and in a log file; the check's status.
run_check() {
  local check=$1 out=$2 log=$3
  mkdir -p "$out"
  LV_E2E_OUT="$out" bash "$check" 2>&1 | tee "$log"
  return "${PIPESTATUS[0]}"
}

for check in "$here"/checks/*.sh; do
  name=$(basename "$check" .sh)
  echo "e2e: running $name"
  if run_check "$check" "$LV_E2E_OUT/$name" "$LV_E2E_OUT/$name.log"; then
    echo "e2e: PASS $name"
  elif echo "e2e: $name failed once, running it again" &&
       run_check "$check" "$LV_E2E_OUT/$name-retry" "$LV_E2E_OUT/$name-retry.log"; then
    echo "e2e: FLAKY $name (passed only on the second run)"
    flaky+=("$name")
  else
    echo "e2e: FAIL $name (logs in $LV_E2E_OUT/$name and $LV_E2E_OUT/$name-retry)"
    failed=1
  fi
done

for name in "${flaky[@]}"; do
  echo "e2e: FLAKY $name: first run (failed) ------------------------------"
  cat "$LV_E2E_OUT/$name.log"
  echo "e2e: FLAKY $name: second run (passed) -----------------------------"
  cat "$LV_E2E_OUT/$name-retry.log"
done
[ "${#flaky[@]}" -eq 0 ] || echo "e2e: ${#flaky[@]} check(s) FLAKY: ${flaky[*]}"
exit $failed
