#!/usr/bin/env bash
# Runs every end-to-end check in e2e/checks (each on a fresh display and program start).
# Wine on a virtual display now and then loses a window or an input event at start-up,
# so a failed check is run once more; a second failure fails the run.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_prepare_prefix || exit 1
failed=0
for check in "$here"/checks/*.sh; do
  name=$(basename "$check" .sh)
  echo "e2e: running $name"
  if LV_E2E_OUT="$LV_E2E_OUT/$name" bash "$check"; then
    echo "e2e: PASS $name"
  elif echo "e2e: $name failed once, running it again" &&
       LV_E2E_OUT="$LV_E2E_OUT/$name-retry" bash "$check"; then
    echo "e2e: PASS $name (on the second run; first run's logs in $LV_E2E_OUT/$name)"
  else
    echo "e2e: FAIL $name (logs in $LV_E2E_OUT/$name and $LV_E2E_OUT/$name-retry)"
    failed=1
  fi
done
exit $failed
