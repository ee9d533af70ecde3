#!/usr/bin/env bash
# Pastes at a terminal (tmux sends them between bracket marks): a paste is one
# edit of the field it lands in. 10,000 letters into the record-number field
# leave every record as it was, also after a stop and SIGCONT from outside;
# after 10,000 digits an Esc is acted on at once.
source "$SXT_SOURCE/tests/e2e/lib.sh"

cp "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT"
start "$E2E_DIR" "$SXT_BIN/staredit"
wait_row 25 " 0"
wait_cursor 1 25

paste() {
  tmux -L "$E2E_SOCK" set-buffer -b e2e "$1"
  tmux -L "$E2E_SOCK" paste-buffer -p -b e2e -t e2e
}
many() { head -c "$1" /dev/zero | tr '\0' "$2"; }

# Letters, with line ends and tabs among them: the field takes two, the
# cursor stays on its last position, nothing moves on.
paste "$(many 10000 a)"$'\r\n\t'"$(many 50 a)"
wait_row 25 "aa"
wait_cursor 2 25
sleep 0.5
expect_eq "$(row 25 | sed 's/ *$//')" "aa" "record-number field after the paste"
expect_eq "$(row 24 | sed 's/ *$//')" "" "row 24 after the paste"
cmp -s "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT" || fail "the paste changed the catalogue"

# Stopped by someone else, while a shell turns bracketed paste off (as one
# does after reading a command), then continued: a paste is still one edit.
keys Escape
wait_row 25 " 0"
pid=$(program_pid staredit)
kill -STOP "$pid"
printf '\033[?2004l' >"$(tmux -L "$E2E_SOCK" display -p -t e2e '#{pane_tty}')"
kill -CONT "$pid"
sleep 0.3
paste "$(many 3000 b)"$'\r\n\t'"$(many 50 b)"
wait_row 25 "bb"
sleep 0.5
expect_eq "$(row 25 | sed 's/ *$//')" "bb" "record-number field after a paste once continued"
cmp -s "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT" || fail "the paste after SIGCONT changed the catalogue"

# Esc brings the field's text back. Then 10,000 digits and two Esc typed
# just behind them: the first brings the text back, the second ends the
# program, at once.
keys Escape
wait_row 25 " 0"
begin=$(date +%s%N)
paste "$(many 10000 7)"
keys Escape Escape
expect_eq "$(wait_exit)" 0 "exit code"
elapsed=$((($(date +%s%N) - begin) / 1000000))
[ "$elapsed" -lt 3000 ] || fail "the Esc after the paste took $elapsed ms"
cmp -s "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT" || fail "the catalogue changed"
echo "staredit paste: ok ($elapsed ms from the digits' paste to the end)"
