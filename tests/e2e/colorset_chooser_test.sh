#!/usr/bin/env bash
# colorset in a complete directory: the chooser in its colours, one colour
# changed, Esc, and MEMOIRE.SXT written back byte for byte.
source "$SXT_SOURCE/tests/e2e/lib.sh"

dir=$E2E_DIR/astro
mkdir "$dir"
cp "$SXT_DATA/STARS.SXT" "$dir/"
memoire 23 31 48 >"$dir/MEMOIRE.SXT"

start "$dir" "$SXT_BIN/colorset"
wait_for "Esc pour terminer"
wait_cursor 55 15
expect_eq "$(row 10)" "    Choix des couleurs" "title"
expect_eq "$(row 16)" "                        Titres                         31" "second item"
# Titres in white on blue (97 on 44), Focus in black on cyan (30 on 46), the
# field being edited in reverse (black on light grey).
colours=$(screen_colours)
grep -q $'\e\\[97m\e\\[44mTitres' <<<"$colours" || fail "Titres not white on blue"
grep -q $'\e\\[30m\e\\[46mFocus' <<<"$colours" || fail "Focus not black on cyan"
grep -q $'\e\\[30m\e\\[47m 23' <<<"$colours" || fail "the field is not in reverse"

keys Down
wait_cursor 55 16
text "079"
wait_for "Titres                         79"
keys Escape
wait_for "Sauvegarde des parametres"
expect_eq "$(wait_exit)" 0 "exit code"

expect_eq "$(cat -A "$dir/MEMOIRE.SXT" | sed -n 4,6p | tr '\n' ' ')" '23^M$ 79^M$ 48^M$ ' \
  "lines 4 to 6"
cmp -s "$dir/MEMOIRE.SXT" <(memoire 23 79 48) || fail "MEMOIRE.SXT differs beyond the colours"
expect_eq "$(stat -c %s "$dir/DROITES.SXT")" 132 "size of the new lines file"
echo "ok"
