# The steps of the test commands (scripts/test, scripts/test-tsan), sourced by
# them: each step announces itself with the time as it starts, a failing step
# is recorded instead of ending the command, and the command ends with one
# line per step saying what it came to. A command run by another one (as
# scripts/test runs scripts/test-tsan) records its steps in the caller's list,
# which then reports them all at its own end.

if [ -z "${VORLEX_STEP_RESULTS:-}" ]; then
  VORLEX_STEP_RESULTS="$(mktemp)"
  export VORLEX_STEP_RESULTS
  vorlex_steps_owner=1
else
  vorlex_steps_owner=0
fi
# This command's own steps start after the lines already in the list.
vorlex_steps_first=$(($(wc -l <"$VORLEX_STEP_RESULTS") + 1))
# The seconds the command has run, for each step's heading.
vorlex_steps_start=$SECONDS

# Announces a step: step "Building the tests".
announce() {
  local elapsed=$((SECONDS - vorlex_steps_start))
  printf '\n==> [%s, %dm%02ds] %s\n' "$(date +%H:%M:%S)" $((elapsed / 60)) $((elapsed % 60)) "$1"
}

# Records the outcome of a step: record NAME passed|FAILED [DETAIL].
record() {
  printf '%s\t%s\t%s\n' "$1" "$2" "${3:-}" >>"$VORLEX_STEP_RESULTS"
}

# Runs one step: step NAME COMMAND [ARGS...]; its status is the command's.
step() {
  local name=$1
  shift
  announce "$name"
  if "$@"; then
    record "$name" passed
    return 0
  fi
  record "$name" FAILED
  return 1
}

# Runs the tests of a build with ctest: test_step NAME BUILD [CTEST ARGS...].
# A failure is recorded with the CTest tests that failed (a test per suite:
# "<Suite>.*") and the cases GoogleTest reported failing in them.
test_step() {
  local name=$1 build=$2
  shift 2
  announce "$name"
  local failed_list="$build/Testing/Temporary/LastTestsFailed.log"
  local output="$build/Testing/test-output.log"
  rm -f "$failed_list"
  mkdir -p "$build/Testing"
  # ctest's own status, whatever the caller's shell options.
  {
    ctest --test-dir "$build" "$@" 2>&1
    echo $? >"$output.status"
  } | tee "$output"
  if [ "$(cat "$output.status")" = 0 ]; then
    record "$name" passed
    return 0
  fi
  if [ -s "$failed_list" ]; then
    # Lines "<number>:<test name>".
    local tests cases
    tests="$(cut -d: -f2- "$failed_list" | paste -sd ' ' -)"
    cases="$(grep -o '^\[  FAILED  \] [^ ,]*' "$output" | awk '$NF ~ /[.]/ { print $NF }' | sort -u |
      paste -sd ' ' -)"
    record "$name" FAILED "$(wc -l <"$failed_list") failed: $tests${cases:+ (cases: $cases)}"
  else
    record "$name" FAILED "ctest could not run the tests"
  fi
  return 1
}

# Records a step that could not run because one before it failed.
skipped() {
  record "$1" "NOT RUN" "${2:-}"
}

# The owner's end: one line per step, and the status: non-zero when any
# step failed or could not run. A nested command only answers its status.
finish() {
  local failures
  failures=$(tail -n +"$vorlex_steps_first" "$VORLEX_STEP_RESULTS" | awk -F'\t' '$2 != "passed"' | wc -l)
  if [ "$vorlex_steps_owner" = 1 ]; then
    announce "Summary"
    awk -F'\t' '{ printf "  %-8s %s%s\n", $2, $1, ($3 == "" ? "" : ": " $3) }' "$VORLEX_STEP_RESULTS"
    rm -f "$VORLEX_STEP_RESULTS"
    if [ "$failures" -gt 0 ]; then
      echo "FAILED: $failures step(s) above did not pass"
    else
      echo "All steps passed"
    fi
  fi
  [ "$failures" -eq 0 ]
  exit $?
}
