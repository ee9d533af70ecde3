#!/usr/bin/env bash
# The star catalogue editor at a terminal: list the sample catalogue, make
# Dec1 of record 12 negative, leave with Esc, and read the file back.
source "$SXT_SOURCE/tests/e2e/lib.sh"

MKCATALOGUE="$SXT_DATA/../tools/mkcatalogue"
cp "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT"


start "$E2E_DIR" "$SXT_BIN/staredit"

# The end of the listing stays above the first record-number field.
wait_row 25 " 0"
wait_cursor 1 25
expect_eq "$(row 21 | sed 's/ *$//')" \
  "60  Sadr            Dec= 40.2567  0.0032   SHA= 54.4429 -0.0090" "last listing line"
expect_eq "$(row 20 | sed 's/ *$//')" \
  "59  Castor          Dec= 31.8883 -0.0022   SHA=246.3506 -0.0160" "listing line 59"
for r in 22 23 24; do expect_eq "$(row $r | sed 's/ *$//')" "" "row $r"; done

# Record 12: the two digits fill the field; the name field comes next.
text "12"
wait_cursor 5 25
expect_eq "$(row 24 | sed 's/ *$//')" \
  "12  Capella         Dec= 45.9980  0.0010    SHA=280.8277 -0.0185" "display line"
keys Enter
wait_cursor 25 25
# Dec1 in reverse colours (black on light grey), the name back in normal ones.
field=$(screen_colours | sed -n 25p)
case "$field" in
  *$'\e[30m\e[47m+45.9980'* | *$'\e[30;47m+45.9980'* | *$'\e[7m+45.9980'*) ;;
  *) fail "Dec1 field not in reverse colours: $(printf %q "$field")" ;;
esac
text "-"
keys Enter
wait_cursor 37 25
keys Enter
wait_cursor 50 25
keys Enter
wait_cursor 63 25
keys Enter
# The record is written; the next pass proposes 13.
wait_row 25 "13"
expect_eq "$(row 23 | sed 's/ *$//')" \
  "12  Capella             -45.9980     +0.0010     280.8277      -0.0185" "edit line"
keys Escape
code=$(wait_exit)
expect_eq "$code" 0 "exit code"

# The last screen stays readable after the end.
screen | grep -qF -- "12  Capella             -45.9980" || fail "last screen gone"
screen | grep -qF -- "13  Bellatrix" || fail "last display line gone"

# Only the sign bit of Dec1 in record 12 changed (byte 12 * 41 + 17 + 5, from 0).
diffs=$(cmp -l "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT" | awk '{print $1}' | tr '\n' ' ')
expect_eq "$diffs" "$((12 * 41 + 17 + 5 + 1)) " "changed bytes (1-based)"
# And the file is what the catalogue builder makes of the edited source.
sed 's/^\(Capella  *\)45\.9980/\1-45.9980/' "$SXT_SOURCE/data/stars.txt" >"$E2E_DIR/edited.txt"
grep -q '^Capella  *-45\.9980 ' "$E2E_DIR/edited.txt" || fail "edited source not made"
"$MKCATALOGUE" "$E2E_DIR/edited.txt" "$E2E_DIR/expected.SXT" || fail "mkcatalogue failed"
cmp "$E2E_DIR/expected.SXT" "$E2E_DIR/STARS.SXT" || fail "catalogue differs from the expected bytes"
sign=$(od -A n -t x1 -j $((12 * 41 + 17 + 5)) -N 1 "$E2E_DIR/STARS.SXT" | tr -d ' ')
expect_eq $((0x$sign & 0x80)) 128 "sign bit of Dec1"
echo "ok"
