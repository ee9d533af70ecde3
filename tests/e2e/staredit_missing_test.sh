#!/usr/bin/env bash
# The star catalogue editor in a directory without a catalogue: the run-time
# error report, exit code 2, and nothing created.
source "$SXT_SOURCE/tests/e2e/lib.sh"

# exit_code: waits for the end of the program and prints its exit code. tmux
# can show the pane dead with no status: it has missed the child's end, and
# collects it only at the next child that ends, which run-shell provides.
exit_code() {
  local i code
  for ((i = 0; i < 100; i++)); do
    code=$(wait_exit) || exit 1
    [ -n "$code" ] && break
    tmux -L "$E2E_SOCK" run-shell true
    sleep 0.02
  done
  echo "$code"
}

# The program ends at once: it starts only once the pane is kept after its
# end, so that the exit code can be read.
start "$E2E_DIR" sh -c \
  'until [ "$(tmux -L "$1" show -gv remain-on-exit 2>/dev/null)" = on ]; do sleep 0.02; done
   exec "$2"' sh "$E2E_SOCK" "$SXT_BIN/staredit"
code=$(exit_code)
expect_eq "$code" 2 "exit code"
# The last screen is printed when the program ends; the pane's closing
# message may push its first row into the history.
first=$(tmux -L "$E2E_SOCK" capture-pane -p -S - -t e2e | grep -m1 'Runtime error' || true)
case "$first" in
  "Runtime error 002 at "[0-9A-F][0-9A-F][0-9A-F][0-9A-F]:[0-9A-F][0-9A-F][0-9A-F][0-9A-F].*) ;;
  *) fail "no report on the first row: [$first]" ;;
esac
[ -z "$(ls -A "$E2E_DIR")" ] || fail "files created: $(ls -A "$E2E_DIR")"
echo "ok"
