#!/usr/bin/env bash
# colorset without a terminal: the chooser driven by piped keys, the final
# screen on stdout, MEMOIRE.SXT written only by a chooser left with Esc.
source "$(dirname "$0")/../support/lib.sh"
dir=$SXT_TMP

# colorset_in NAME KEYS [ARGS...]: colorset in a fresh directory dir/NAME
# holding the sample catalogue and a parameter memory of colours 23, 31, 48;
# the screen goes to dir/NAME.out, the exit code to $code.
colorset_in() {
  local name=$1 d=$dir/$1 keys=$2
  shift 2
  mkdir "$d"
  cp "$SXT_DATA/STARS.SXT" "$d/"
  memoire 23 31 48 >"$d/MEMOIRE.SXT"
  cp "$d/MEMOIRE.SXT" "$dir/$name.before"
  run "$d" colorset "$keys" "$@"
  cp "$OUT" "$dir/$name.out"
  code=$CODE
  [ ! -s "$ERR" ] || fail "stderr: $(cat "$ERR")"
}

# Down (an escape sequence) to the second item, 079 typed in full, Esc: the
# screen of the save, the new colour on line 5 of MEMOIRE.SXT.
colorset_in chooser '\e[B079\e'
[ "$code" = 0 ] || fail "exit code $code"
{
  for i in $(seq 1 11); do echo; done
  echo "                          Sauvegarde des parametres"
  for i in $(seq 13 25); do echo; done
} >"$dir/want"
cmp "$dir/want" "$dir/chooser.out" || fail "screen after the chooser: $(diff "$dir/want" "$dir/chooser.out")"
memoire 23 79 48 >"$dir/want.SXT"
cmp "$dir/want.SXT" "$dir/chooser/MEMOIRE.SXT" || fail "MEMOIRE.SXT after the chooser"

# The same keys without the Esc: the input ends in the chooser, nothing is
# saved, no new file is left behind; exit code 129.
colorset_in eof '\e[B079'
[ "$code" = 129 ] || fail "exit code $code at the end of input"
cmp "$dir/eof.before" "$dir/eof/MEMOIRE.SXT" || fail "MEMOIRE.SXT written at the end of input"
expect=$(printf '%s\n' DROITES.SXT MEMOIRE.SXT STARS.SXT)
[ "$(ls "$dir/eof")" = "$expect" ] || fail "files: $(ls "$dir/eof")"
sed -n 16p "$dir/eof.out" | grep -qx ' *Titres *79' || fail "row 16: $(sed -n 16p "$dir/eof.out")"

# An unknown parameter: the help text in UTF-8, then the interruption.
colorset_in help '' X
[ "$code" = 0 ] || fail "exit code $code after the help"
[ "$(wc -l <"$dir/help.out")" = 25 ] || fail "help screen not 25 lines"
sed -n 1p "$dir/help.out" | grep -q 'réglage des couleurs' || fail "help row 1: $(sed -n 1p "$dir/help.out")"
[ "$(sed -n 16p "$dir/help.out")" = "  Programme interrompu" ] || fail "help row 16"
echo "headless colorset: ok"
