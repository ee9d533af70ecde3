#!/usr/bin/env bash
# The terminal front end in tmux: keys arrive as PC key codes, the code page's
# glyphs and the colours show, and the last screen stays readable after the end.
source "$(dirname "$0")/lib.sh"

start "$E2E_DIR" "$SXT_BIN/keyprobe"
wait_for "keyprobe: press keys"
wait_cursor 36 10

# Rows 1-8 hold the 256 glyphs, 32 a row; row 2 is 0x1F (bright white on blue),
# row 8 0x8F (blinking bright white on black).
screen | grep -qF '☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼' || fail "glyphs 0x01-0x1F"
expect_eq "$(row 7)" "└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀" "glyphs 0xC0-0xDF"
esc=$'\e'
screen_colours | sed -n 2p | grep -qF "${esc}[97m${esc}[44m" || fail "row 2 not bright white on blue"
screen_colours | sed -n 8p | grep -qF "${esc}[5m" || fail "row 8 not blinking"

n=0
# press WANT KEY...: sends the keys, waits for the probe's line "#n WANT".
press() {
  local want=$1
  shift
  n=$((n + 1))
  keys "$@"
  wait_for "#$n $want" 5
}
press "0 72" Up
press "0 80" Down
press "0 75" Left
press "0 77" Right
press "0 71" Home
press "0 79" End
press "0 73" PPage
press "0 81" NPage
press "0 82" IC
press "0 83" DC
press "0 15" BTab
press "0 59" F1
press "0 63" F5
press "0 68" F10
press "0 116" C-Right
press "0 30" M-a
press "0 45" M-x
press "1 0" C-a
press "3 0" C-c
press "28 0" 'C-\'
# The keypad in numeric mode: its characters; tmux sends its Enter as a line feed.
press "55 0" KP7
press "47 0" KP/
press "13 0" KPEnter
# Pasted text comes between its marks (scan codes 240 and 241): an escape
# sequence, a tab or a line end in it is no key.
tmux -L "$E2E_SOCK" set-buffer -b probe $'p\e[A\tq\n'
tmux -L "$E2E_SOCK" paste-buffer -p -b probe -t e2e
n=$((n + 4))
wait_for "#$n 0 241" 5
screen | grep -qF "#$((n - 3)) 0 240" || fail "paste start"
screen | grep -qF "#$((n - 2)) 112 0" || fail "pasted p"
screen | grep -qF "#$((n - 1)) 113 0" || fail "pasted q"
press "8 0" BSpace
press "13 0" Enter
press "9 0" Tab
press "27 0" Escape
n=$((n + 1))
text "é"
wait_for "#$n 130 0" 5

# A smaller terminal shows what fits; back at 80x25 everything is drawn
# again, the log's last row (25) included.
tmux -L "$E2E_SOCK" resize-window -t e2e -x 60 -y 20
for ((i = 0; i < 100; i++)); do
  [ "$(screen | wc -l)" = 20 ] && break
  sleep 0.05
done
tmux -L "$E2E_SOCK" resize-window -t e2e -x 80 -y 25
for ((i = 0; i < 100; i++)); do
  row 25 | grep -q '^#' && break
  sleep 0.05
done
row 25 | grep -q '^#' || fail "row 25 not drawn again after the resize"

keys q q
expect_eq "$(wait_exit)" 0 "exit code"
# The pane shows the final screen printed after the terminal was restored
# (out of the alternate screen; its first rows scrolled off by the rows and
# the line after them). Row 5 is 0x70: black on light grey.
last_screen_shown() {
  [ "$(tmux -L "$E2E_SOCK" display -p -t e2e '#{alternate_on}')" = 0 ] &&
    screen | grep -qF "keyprobe: press keys" &&
    screen | grep -qF "└┴┬├─┼ãÃ╚╔╩╦╠═╬" &&
    screen_colours | grep -qF "${esc}[30m${esc}[47mÇüé" &&
    screen | grep -qF "#$((n + 2)) 113 0"
}
for ((i = 0; i < 100; i++)); do
  last_screen_shown && break
  sleep 0.05
done
last_screen_shown || fail "the last screen is not left readable in the pane"

# The keypad and cursor keys in application mode, as an earlier program may
# have left them. After the end a paste is plain again (the bracket marks
# turned off): the shell after keyprobe reads its first byte.
start "$E2E_DIR" sh -c '"$1" app; stty -icanon -echo; head -c 1 | od -An -c' sh "$SXT_BIN/keyprobe"
wait_for "keyprobe: press keys"
n=0
press "0 72" Up
press "0 79" End
press "53 0" KP5
press "13 0" KPEnter
press "43 0" KP+
press "42 0" KP*
press "46 0" KP.
keys q q
wait_for "#$((n + 2)) 113 0"
sleep 0.2
tmux -L "$E2E_SOCK" set-buffer -b probe p
tmux -L "$E2E_SOCK" paste-buffer -p -b probe -t e2e
expect_eq "$(wait_exit)" 0 "exit code"
wait_for "   p"
echo "terminal keys: ok"
