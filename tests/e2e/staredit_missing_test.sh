#!/usr/bin/env bash
# The star catalogue editor in a directory without a catalogue: the run-time
# error report, exit code 2, and nothing created.
source "$SXT_SOURCE/tests/e2e/lib.sh"

empty=$E2E_DIR/empty
mkdir "$empty"
start "$empty" "$SXT_BIN/staredit"
code=$(wait_exit)
expect_eq "$code" 2 "exit code"
# The last screen is printed when the program ends; the pane's closing
# message may push its first row into the history.
first=$(history_screen | grep -m1 'Runtime error' || true)
case "$first" in
  "Runtime error 002 at "[0-9A-F][0-9A-F][0-9A-F][0-9A-F]:[0-9A-F][0-9A-F][0-9A-F][0-9A-F].*) ;;
  *) fail "no report on the first row: [$first]" ;;
esac
[ -z "$(ls -A "$empty")" ] || fail "files created: $(ls -A "$empty")"
echo "ok"
