#!/usr/bin/env bash
# Runs every end-to-end check in e2e/checks (each on a fresh display and program start).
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
  else
    echo "e2e: FAIL $name (logs in $LV_E2E_OUT/$name)"
    failed=1
  fi
done
exit $failed
