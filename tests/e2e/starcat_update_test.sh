#!/usr/bin/env bash
# starcat at a terminal, on a catalogue whose name is in mixed case and whose
# mode is 640: update to the mean places of a date, check finds that epoch,
# and staredit lists the result.
source "$SXT_SOURCE/tests/e2e/lib.sh"

cp "$SXT_DATA/STARS.SXT" "$E2E_DIR/Stars.Sxt"
chmod 640 "$E2E_DIR/Stars.Sxt"

start "$E2E_DIR" "$SXT_BIN/starcat" update --date 2031-07-02 --place mean
expect_eq "$(wait_exit)" 0 "update's exit code"
wait_for "# 61 mis à jour, 0 laissé tel quel"
screen | grep -qF -- "60  Sadr              déplacé de " || fail "no distance for Sadr"
expect_eq "$(cd "$E2E_DIR" && ls)" "Stars.Sxt" "files in the directory"
expect_eq "$(stat -c %a "$E2E_DIR/Stars.Sxt")" 640 "mode"
expect_eq "$(stat -c %s "$E2E_DIR/Stars.Sxt")" $((61 * 41)) "size"
# Only the four numbers of the records changed, never a byte of a name field.
in_names=$(cmp -l "$SXT_DATA/STARS.SXT" "$E2E_DIR/Stars.Sxt" |
  awk '{ if (($1 - 1) % 41 < 17) n++ } END { print n + 0 }')
expect_eq "$in_names" 0 "bytes changed in name fields"

start "$E2E_DIR" "$SXT_BIN/starcat" check --tolerance 0.05
expect_eq "$(wait_exit)" 0 "check's exit code"
wait_for "# Époque estimée du catalogue : 2031.5 (d'après 61 étoiles)"

# staredit shows the new numbers of the last record.
expected=$(/usr/bin/python3 - "$E2E_DIR/Stars.Sxt" "$SXT_SOURCE/tests/support" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from real6 import value
r = open(sys.argv[1], "rb").read()[60 * 41:61 * 41]
d1, s1, d2, s2 = (value(r[17 + 6 * i:23 + 6 * i]) for i in range(4))
print(f"60  Sadr            Dec={d1:8.4f}{d2:8.4f}   SHA={s1:8.4f}{s2:8.4f}")
PY
)
start "$E2E_DIR" "$SXT_BIN/staredit"
wait_row 25 " 0"
expect_eq "$(row 21 | sed 's/ *$//')" "$expected" "staredit's line of record 60"
keys Escape
expect_eq "$(wait_exit)" 0 "staredit's exit code"
echo "ok"
