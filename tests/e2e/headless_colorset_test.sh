#!/usr/bin/env bash
# colorset without a terminal: the chooser driven by piped keys, the final
# screen on stdout, MEMOIRE.SXT written only by a chooser left with Esc.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/sxt-headless.XXXXXX")
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

memory() {
  printf '1\r\n0\r\n0\r\n%s\r\n%s\r\n%s\r\n' "$1" "$2" "$3"
  for i in $(seq 1 19); do printf ' 1.2500000000E-03\r\n'; done
  printf '730563\r\n730564\r\n730565\r\n-7\r\n730566\r\n12\r\n-9.8765432101E+20\r\nFIN***\r\n'
}

# run NAME KEYS [ARGS...]: colorset in a fresh directory dir/NAME holding the
# sample catalogue and a parameter memory of colours 23, 31, 48.
run() {
  local name=$1 d=$dir/$1 keys=$2
  shift 2
  mkdir "$d"
  cp "$SXT_DATA/STARS.SXT" "$d/"
  memory 23 31 48 >"$d/MEMOIRE.SXT"
  cp "$d/MEMOIRE.SXT" "$dir/$name.before"
  # shellcheck disable=SC2059
  (cd "$d" && printf "$keys" | timeout 10 "$SXT_BIN/colorset" "$@" >"$dir/$name.out" 2>"$dir/$name.err")
  code=$?
  [ ! -s "$dir/$name.err" ] || fail "stderr: $(cat "$dir/$name.err")"
}

# Down (an escape sequence) to the second item, 079 typed in full, Esc: the
# screen of the save, the new colour on line 5 of MEMOIRE.SXT.
run chooser '\e[B079\e'
[ "$code" = 0 ] || fail "exit code $code"
{
  for i in $(seq 1 11); do echo; done
  echo "                          Sauvegarde des parametres"
  for i in $(seq 13 25); do echo; done
} >"$dir/want"
cmp "$dir/want" "$dir/chooser.out" || fail "screen after the chooser: $(diff "$dir/want" "$dir/chooser.out")"
memory 23 79 48 >"$dir/want.SXT"
cmp "$dir/want.SXT" "$dir/chooser/MEMOIRE.SXT" || fail "MEMOIRE.SXT after the chooser"

# The same keys without the Esc: the input ends in the chooser, nothing is
# saved, no new file is left behind; exit code 129.
run eof '\e[B079'
[ "$code" = 129 ] || fail "exit code $code at the end of input"
cmp "$dir/eof.before" "$dir/eof/MEMOIRE.SXT" || fail "MEMOIRE.SXT written at the end of input"
expect=$(printf '%s\n' DROITES.SXT MEMOIRE.SXT STARS.SXT)
[ "$(ls "$dir/eof")" = "$expect" ] || fail "files: $(ls "$dir/eof")"
sed -n 16p "$dir/eof.out" | grep -qx ' *Titres *79' || fail "row 16: $(sed -n 16p "$dir/eof.out")"

# An unknown parameter: the help text in UTF-8, then the interruption.
run help '' X
[ "$code" = 0 ] || fail "exit code $code after the help"
[ "$(wc -l <"$dir/help.out")" = 25 ] || fail "help screen not 25 lines"
sed -n 1p "$dir/help.out" | grep -q 'réglage des couleurs' || fail "help row 1: $(sed -n 1p "$dir/help.out")"
[ "$(sed -n 16p "$dir/help.out")" = "  Programme interrompu" ] || fail "help row 16"
echo "headless colorset: ok"
