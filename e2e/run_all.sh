#!/usr/bin/env bash
# Runs every end-to-end check in e2e/checks, each on a fresh display and program start, and
# each in its own copy of one Wine prefix prepared once (so checks share no Wine session, no
# registry and no Pictures folder). Checks run LV_E2E_JOBS at a time (2 by default): they
# wait on Wine far more than they compute. A check whose file has a line "# e2e: alone" runs
# with no other check beside it.
#
# Wine on a virtual display now and then loses a window or an input event at start-up,
# so a failed check is run once more, alone; a second failure fails the run. A check that
# passes only on its second run is listed as FLAKY at the end with the output of both runs,
# so an intermittent fault of the program is seen rather than hidden by the retry.
#   e2e/run_all.sh                 # every check
#   e2e/run_all.sh 40_replay 43    # checks whose names start with these
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_prepare_prefix || exit 1
template=$WINEPREFIX
jobs=${LV_E2E_JOBS:-2}
prefixes="$LV_E2E_OUT/prefixes"
mkdir -p "$prefixes"
started=$(date +%s)

checks=()
for check in "$here"/checks/*.sh; do
  name=$(basename "$check" .sh)
  if [ $# -gt 0 ]; then
    wanted=0
    for pattern in "$@"; do [[ $name == "$pattern"* ]] && wanted=1; done
    [ $wanted -eq 1 ] || continue
  fi
  checks+=("$name")
done

# A copy of the prepared prefix for one run. The user's folders that Wine linked to the Linux
# home (Pictures among them) become folders of the copy, so two checks never write the same files.
copy_prefix() {
  local copy=$1 link
  rm -rf "$copy"
  cp -a "$template" "$copy" || return 1
  for link in "$copy"/drive_c/users/*/*; do
    if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
  done
}

# Runs one check (name, run label) with its output in $LV_E2E_OUT/<label>.log and a line
# "status seconds" in $LV_E2E_OUT/<label>.status.
run_check() {
  local name=$1 label=$2 t0 status
  t0=$(date +%s)
  mkdir -p "$LV_E2E_OUT/$label"
  if copy_prefix "$prefixes/$label"; then
    WINEPREFIX="$prefixes/$label" LV_E2E_OUT="$LV_E2E_OUT/$label" \
      bash "$here/checks/$name.sh" >"$LV_E2E_OUT/$label.log" 2>&1
    status=$?
  else
    echo "e2e: could not copy the Wine prefix for $label" >"$LV_E2E_OUT/$label.log"
    status=1
  fi
  # Whatever the check left of Wine in its prefix goes with the copy.
  WINEPREFIX="$prefixes/$label" wineserver -k 2>/dev/null || true
  rm -rf "$prefixes/$label"
  echo "$status $(( $(date +%s) - t0 ))" >"$LV_E2E_OUT/$label.status"
  return "$status"
}

alone() { grep -q '^# e2e: alone' "$here/checks/$1.sh"; }

# First round: up to $jobs checks at once; lone checks wait for the others to finish.
declare -A pid_of=()
running=0
reap_one() {
  wait -n 2>/dev/null || true
  local name
  for name in "${!pid_of[@]}"; do
    if ! kill -0 "${pid_of[$name]}" 2>/dev/null; then
      wait "${pid_of[$name]}" 2>/dev/null || true
      unset "pid_of[$name]"
      running=$((running - 1))
      report_first "$name"
    fi
  done
}
failed_once=()
report_first() {
  local name=$1 status took
  read -r status took <"$LV_E2E_OUT/$name.status"
  if [ "$status" -eq 0 ]; then
    echo "e2e: PASS $name ($took s)"
  else
    echo "e2e: $name failed once ($took s), it runs again alone at the end"
    failed_once+=("$name")
  fi
}
for name in "${checks[@]}"; do
  if alone "$name"; then
    while [ $running -gt 0 ]; do reap_one; done
  fi
  while [ $running -ge "$jobs" ]; do reap_one; done
  echo "e2e: running $name"
  run_check "$name" "$name" &
  pid_of[$name]=$!
  running=$((running + 1))
  if alone "$name"; then
    while [ $running -gt 0 ]; do reap_one; done
  fi
done
while [ $running -gt 0 ]; do reap_one; done

# Second round: each check that failed, alone.
failed=0
flaky=()
for name in "${failed_once[@]}"; do
  echo "e2e: running $name again"
  if run_check "$name" "$name-retry"; then
    echo "e2e: FLAKY $name (passed only on the second run)"
    flaky+=("$name")
  else
    echo "e2e: FAIL $name (logs in $LV_E2E_OUT/$name and $LV_E2E_OUT/$name-retry)"
    echo "e2e: $name: first run ------------------------------"
    cat "$LV_E2E_OUT/$name.log"
    echo "e2e: $name: second run -----------------------------"
    cat "$LV_E2E_OUT/$name-retry.log"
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
passed=$(( ${#checks[@]} - ${#failed_once[@]} + ${#flaky[@]} ))
echo "e2e: ${#checks[@]} checks run, $passed passed (${#flaky[@]} only on the second run), $jobs at a time, in $(( $(date +%s) - started )) s"
exit $failed
