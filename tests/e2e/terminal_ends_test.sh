#!/usr/bin/env bash
# Every way a run can end gives the terminal back: each signal whose default
# action ends the process restores the modes (intr and quit too, under a
# shell that does not restore them itself) and leaves the alternate screen,
# then the program ends as the signal would (128 + n, or killed by it for a
# crash); an unknown TERM is reported with its control bytes visible. A write
# past the file size limit is error 101, the catalogue unchanged; without a
# display, a final screen that cannot be written is said on stderr and the
# run's exit code kept.
source "$(dirname "$0")/lib.sh"

cp "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT"

# The staredit process started in the pane: a descendant of its shell.
program_pid() {
  local i pid queue
  for ((i = 0; i < 100; i++)); do
    queue=$(tmux -L "$E2E_SOCK" display -p -t e2e '#{pane_pid}')
    while [ -n "$queue" ]; do
      pid=${queue%% *}
      queue="${queue#"$pid"} $(pgrep -P "$pid" | tr '\n' ' ')"
      queue=$(echo $queue)
      [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = staredit ] && { echo "$pid"; return 0; }
    done
    sleep 0.05
  done
  fail "no staredit process"
}

# staredit under sh (which, unlike bash, gives the terminal's modes back to
# nobody), then how it ended (an exit code, or "sig" and the signal that
# killed it) and the modes it left.
start_under_sh() {
  start "$E2E_DIR" env "$@" sh -c 'perl -e '\''system(@ARGV); print "status=", ($? & 127 ? "sig" . ($? & 127) : $? >> 8)'\'' "$0"; echo " $(stty -a | grep -o "intr = [^;]*"), $(stty -a | grep -o "quit = [^;]*"), $(stty -a | grep -ow -e -icanon -e -echo | tr "\n" " ")end"' "$SXT_BIN/staredit"
}

for sig in USR1 USR2 ALRM VTALRM PROF XCPU TERM SEGV BUS FPE ILL ABRT; do
  start_under_sh
  wait_row 25 " 0"
  wait_cursor 1 25
  kill -s "$sig" "$(program_pid)"
  n=$(kill -l "$sig")
  case $sig in
    SEGV | BUS | FPE | ILL | ABRT) status=sig$n ;;  # a crash: killed by it, for the core dump
    *) status=$((128 + n)) ;;
  esac
  wait_for "status=$status intr = ^C, quit = ^\\, end"
  expect_eq "$(tmux -L "$E2E_SOCK" display -p -t e2e '#{alternate_on}')" 0 "alternate screen after SIG$sig"
  case $sig in
    SEGV | BUS | FPE | ILL | ABRT) ;;  # killed by the signal: no last screen printed
    *) screen | grep -qF "60  Sadr" || fail "last screen not printed after SIG$sig" ;;
  esac
done

# An unknown TERM, with control bytes in it: reported readably on stderr,
# nothing of it reaching the terminal; the keys still work.
start "$E2E_DIR" env $'TERM=x\e]2;pwned\a' sh -c '"$0" 2>err; echo "status=$?"' "$SXT_BIN/staredit"
for ((i = 0; i < 100; i++)); do [ -s "$E2E_DIR/err" ] && break; sleep 0.05; done
expect_eq "$(cat "$E2E_DIR/err")" \
  "The terminal (TERM=x^[]2;pwned^G) is unknown: running without a display." "report of the TERM"
keys Escape
wait_for "status=0"
[ "$(tmux -L "$E2E_SOCK" display -p -t e2e '#{pane_title}')" != pwned ] || fail "window title set"

# A record appended past the file size limit: error 101, nothing written.
mkdir "$E2E_DIR/limit"
cp "$SXT_DATA/STARS.SXT" "$E2E_DIR/limit/"
out=$(cd "$E2E_DIR/limit" && ulimit -f 2 && printf '61Zeta\r\r\r\r\r\e' | "$SXT_BIN/staredit" 2>&1)
code=$?
expect_eq "$code" 101 "exit code past the file size limit"
grep -q '^Runtime error 101 at ' <<<"$out" || fail "no report of error 101: $out"
cmp -s "$SXT_DATA/STARS.SXT" "$E2E_DIR/limit/STARS.SXT" || fail "catalogue changed past the limit"

# The same at the terminal: the report, the terminal given back.
mkdir "$E2E_DIR/limit-tty"
cp "$SXT_DATA/STARS.SXT" "$E2E_DIR/limit-tty/"
start "$E2E_DIR/limit-tty" sh -c 'ulimit -f 2; "$0"; echo "status=$? $(stty -a | grep -o "intr = [^;]*")"' "$SXT_BIN/staredit"
wait_row 25 " 0"
text "61Zeta"
keys Enter Enter Enter Enter Enter
wait_for "status=101 intr = ^C"
expect_eq "$(tmux -L "$E2E_SOCK" display -p -t e2e '#{alternate_on}')" 0 "alternate screen after error 101"
history_screen | tr -d "\n" | grep -q "Runtime error 101 at " || fail "no report of error 101 on the last screen"
cmp -s "$SXT_DATA/STARS.SXT" "$E2E_DIR/limit-tty/STARS.SXT" || fail "catalogue changed past the limit"

# Without a display: record 12 written back, the final screen sent to a
# closed pipe and to a full device. The exit code stays 0; stderr says why
# the screen is missing.
cd "$E2E_DIR" || exit 1
{ sleep 0.3; printf '12\r\r\r\r\r\r\e'; } | "$SXT_BIN/staredit" 2>"$E2E_DIR/pipe.err" | true
expect_eq "${PIPESTATUS[1]}" 0 "exit code with stdout a closed pipe"
expect_eq "$(cat "$E2E_DIR/pipe.err")" "The final screen could not be written: Broken pipe." "stderr"
printf '12\r\r\r\r\r\r\e' | "$SXT_BIN/staredit" >/dev/full 2>"$E2E_DIR/full.err"
expect_eq "$?" 0 "exit code with stdout /dev/full"
expect_eq "$(cat "$E2E_DIR/full.err")" "The final screen could not be written: No space left on device." "stderr"
cmp -s "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT" || fail "record 12 not written back as it was"
echo "terminal ends: ok"
