#!/usr/bin/env bash
# staredit in windows of other sizes: at the top left of a larger one; in a
# smaller one the part that holds the cursor and a notice below it, keys
# still read; everything drawn again when the window is large enough.
source "$(dirname "$0")/lib.sh"

cp "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT"
resize() { tmux -L "$E2E_SOCK" resize-window -t e2e -x "$1" -y "$2"; }
notice="Fenêtre trop petite : agrandir à 80x25"
sadr="60  Sadr            Dec= 40.2567  0.0032   SHA= 54.4429 -0.0090"

start "$E2E_DIR" "$SXT_BIN/staredit"
wait_row 25 " 0"

# Larger: the screen where it was, nothing beyond it.
resize 100 30
wait_row 30 ""
wait_row 21 "$sadr"
wait_row 25 " 0"
wait_cursor 1 25
[ -z "$(screen | sed -n '26,30p' | tr -d ' \n')" ] || fail "rows below the screen not blank"
[ -z "$(screen | cut -c81- | tr -d ' \n')" ] || fail "columns right of the screen not blank"

# Smaller: rows 7-25 of the screen (the cursor's row last) cut at 60
# columns, and the notice in reverse on the last line.
resize 60 20
wait_row 20 "$notice (60x20)"
screen_colours | sed -n 20p | grep -qF $'\e[7mFen' || fail "notice not in reverse"
wait_row 19 " 0"
wait_row 15 "${sadr:0:60}"
wait_cursor 1 19

# Keys typed while the window is small: record 12, its name kept, Dec1 made
# negative; and straight after the window grows, the three other fields.
text "12"
wait_row 18 "12  Capella         Dec= 45.9980  0.0010    SHA=280.8277 -0."
keys Enter
wait_cursor 25 19
text "-"
resize 80 25
keys Enter Enter Enter Enter
wait_row 25 "13"
wait_row 23 "12  Capella             -45.9980     +0.0010     280.8277      -0.0185"
wait_row 17 "$sadr"
wait_cursor 1 25
[ -z "$(screen | grep -F 'trop petite')" ] || fail "notice left on the full screen"
sign=$(od -A n -t x1 -j $((12 * 41 + 17 + 5)) -N 1 "$E2E_DIR/STARS.SXT" | tr -d ' ')
expect_eq $((0x$sign & 0x80)) 128 "sign bit of Dec1 of record 12"

# Narrower only: the whole height, the notice on the line below it.
resize 70 30
wait_row 26 "$notice (70x30)"
edited="12  Capella             -45.9980     +0.0010     280.8277      -0.0185"
wait_row 23 "${edited:0:70}"
wait_row 17 "$sadr"
wait_row 25 "13"

keys Escape
expect_eq "$(wait_exit)" 0 "exit code"
echo "terminal size: ok"
