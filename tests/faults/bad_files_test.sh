#!/usr/bin/env bash
# Files of the wrong shape: a catalogue whose size is not a multiple of 41,
# a lines file shorter than its header or cut inside a record, a MEMOIRE.SXT
# with each kind of token that the reader refuses, and data files that are
# not regular files. Each run ends with its report, and every file is left
# as it was, with nothing added.
source "${SXT_SOURCE:?}/tests/faults/lib.sh" || exit 1

prep=$FT_DIR/prep
mkfixture "$prep"
all="DROITES.SXT MEMOIRE.SXT STARS.SXT"

fresh() {
  rm -rf "$FT_DIR/w" && cp -a "$prep" "$FT_DIR/w"
  W=$FT_DIR/w
}
unchanged() {  # the fixture's files, as they were or as given in $FT_DIR/w.in
  local f
  for f in $all; do
    if [ -e "$FT_DIR/w.in/$f" ]; then same_file "$W/$f" "$FT_DIR/w.in/$f"; else same_file "$W/$f" "$prep/$f"; fi
  done
  entries_are "$W" "$all"
}
# given FILE: the test's own version of FILE in the fixture, kept for unchanged().
given() {
  mkdir -p "$FT_DIR/w.in"
  cat >"$FT_DIR/w.in/$1"
  cp "$FT_DIR/w.in/$1" "$W/$1"
}

# --- the catalogue
case_ "staredit on a catalogue of 100 bytes (two records and 18 bytes)"
fresh && rm -rf "$FT_DIR/w.in"
head -c 100 "$prep/STARS.SXT" | given STARS.SXT
run "$W" staredit '\e'
expect_eq "$CODE" 100 "exit code"
screen_has "2  Runtime error 100 at "
unchanged

case_ "staredit on 61 records and 20 bytes"
fresh && rm -rf "$FT_DIR/w.in"
{ cat "$prep/STARS.SXT"; head -c 20 "$prep/STARS.SXT"; } | given STARS.SXT
run "$W" staredit '\e'
expect_eq "$CODE" 100 "exit code"
screen_has "61  Runtime error 100 at "
unchanged

case_ "colorset on a catalogue whose record 60 is cut short"
fresh && rm -rf "$FT_DIR/w.in"
head -c $((60 * 41 + 20)) "$prep/STARS.SXT" | given STARS.SXT
run "$W" colorset '\e'
expect_eq "$CODE" 100 "exit code"
screen_has "Runtime error 100 at "
unchanged

case_ "colorset on a catalogue cut after record 60: it reads only records 60 and CurrentStarNo"
fresh && rm -rf "$FT_DIR/w.in"
{ cat "$prep/STARS.SXT"; head -c 5 "$prep/STARS.SXT"; } | given STARS.SXT
run "$W" colorset '\e'
expect_eq "$CODE" 0 "exit code"
unchanged

# --- the lines file
case_ "colorset on a lines file shorter than its header"
fresh && rm -rf "$FT_DIR/w.in"
head -c 10 "$prep/DROITES.SXT" | given DROITES.SXT
run "$W" colorset '\e'
expect_eq "$CODE" 100 "exit code"
screen_has "Runtime error 100 at "
unchanged

case_ "colorset on an empty lines file"
fresh && rm -rf "$FT_DIR/w.in"
given DROITES.SXT </dev/null
run "$W" colorset '\e'
expect_eq "$CODE" 100 "exit code"
unchanged

case_ "colorset on a lines file whose header says 5 and that is cut inside record 3"
fresh && rm -rf "$FT_DIR/w.in"
lines_file 5 | head -c $((3 * 66 + 10)) | given DROITES.SXT
run "$W" colorset '\e'
expect_eq "$CODE" 100 "exit code"
screen_has "Runtime error 100 at "
unchanged

case_ "colorset on a lines file whose header says 5 and that holds 3 records"
fresh && rm -rf "$FT_DIR/w.in"
lines_file 5 | head -c $((3 * 66)) | given DROITES.SXT
run "$W" colorset '\e'
expect_eq "$CODE" 0 "exit code"
unchanged

# --- MEMOIRE.SXT: each kind of refused token, on the line where it stands
line_is() {  # line_is N TEXT: the fixture's MEMOIRE.SXT with line N replaced
  memoire | awk -v n="$1" -v t="$2" 'NR == n { print t "\r"; next } { print }'
}
while IFS='|' read -r line token why; do
  case_ "colorset on MEMOIRE.SXT with \"$token\" on line $line: $why"
  fresh && rm -rf "$FT_DIR/w.in"
  line_is "$line" "$token" | given MEMOIRE.SXT
  run "$W" colorset '\e'
  expect_eq "$CODE" 106 "exit code"
  screen_has "Runtime error 106 at "
  unchanged
done <<'EOF'
4|12a|an integer with a letter after its digits
4|2.5|a real where an integer stands
26|2147483648|a decimal integer beyond 2^31 - 1
26|-2147483648|a negative decimal integer beyond 2^31 - 1
27|$100000000|a hexadecimal integer beyond 32 bits
27|$|a "$" without digits
27|+$g1|a hexadecimal digit that is not one
28|-|a sign alone
28|1-|a sign after the digits
29|11111111111111111111111111111111111111111|an integer of 41 digits (32 kept)
7|2,5|a real with a comma for its point
7|1E64|a real with an exponent of 64
7|1e-64|a real with an exponent of -64
8|1E|an exponent without digits
8|1.|a point without fraction digits
9|.5|a fraction without integer digits
9|2E38|a real beyond the six-byte real
10|1.7014118347E38|a real just beyond the six-byte real
10|1.5.2|a real with two points
11|$10|a real in hexadecimal
11|--1|a real with two signs
EOF

case_ "colorset on MEMOIRE.SXT that stops with FIN*** where line 11 is expected"
fresh && rm -rf "$FT_DIR/w.in"
{ memoire | head -n 10; printf 'FIN***\r\n'; } | given MEMOIRE.SXT
run "$W" colorset '\e'
expect_eq "$CODE" 106 "exit code"
unchanged

# --- data files that are not regular files
case_ "colorset on a MEMOIRE.SXT that is a directory"
fresh && rm -rf "$FT_DIR/w.in" && rm "$W/MEMOIRE.SXT" && mkdir "$W/MEMOIRE.SXT"
run "$W" colorset '\e'
expect_eq "$CODE" 5 "exit code"
screen_has "Runtime error 005 at "
[ -d "$W/MEMOIRE.SXT" ] && [ -z "$(ls -A "$W/MEMOIRE.SXT")" ] || fail "$CASE: the directory changed"

case_ "colorset on a MEMOIRE.SXT that is a named pipe nobody writes to"
fresh && rm -rf "$FT_DIR/w.in" && rm "$W/MEMOIRE.SXT" && mkfifo "$W/MEMOIRE.SXT"
run "$W" colorset '\e'
expect_eq "$CODE" 5 "exit code"
screen_has "Runtime error 005 at "
[ -p "$W/MEMOIRE.SXT" ] || fail "$CASE: the pipe was replaced"

case_ "colorset on a MEMOIRE.SXT that is a link to /dev/zero"
fresh && rm -rf "$FT_DIR/w.in" && rm "$W/MEMOIRE.SXT" && ln -s /dev/zero "$W/MEMOIRE.SXT"
run "$W" colorset '\e'
expect_eq "$CODE" 5 "exit code"
[ -L "$W/MEMOIRE.SXT" ] || fail "$CASE: the link was replaced"

case_ "colorset on a lines file that is a named pipe"
fresh && rm -rf "$FT_DIR/w.in" && rm "$W/DROITES.SXT" && mkfifo "$W/DROITES.SXT"
run "$W" colorset '\e'
expect_eq "$CODE" 5 "exit code"
[ -p "$W/DROITES.SXT" ] || fail "$CASE: the pipe was replaced"

case_ "staredit on a catalogue that is a named pipe"
fresh && rm -rf "$FT_DIR/w.in" && rm "$W/STARS.SXT" && mkfifo "$W/STARS.SXT"
run "$W" staredit '\e'
expect_eq "$CODE" 5 "exit code"
[ -p "$W/STARS.SXT" ] || fail "$CASE: the pipe was replaced"

# --- a value that the reader takes must come back in a form it takes
case_ "MEMOIRE.SXT holding \$80000000 is saved and read again"
fresh && rm -rf "$FT_DIR/w.in"
line_is 26 '$80000000' >"$W/MEMOIRE.SXT"
run "$W" colorset '\e'
expect_eq "$CODE" 0 "exit code of the first run"
run "$W" colorset '\e'
expect_eq "$CODE" 0 "exit code of the second run"
line_is 26 '$80000000' >"$FT_DIR/want"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/want"

# --- a huge MEMOIRE.SXT: read no further than its values, in blocks, so that
# memory stays the same whatever the file's size (sparse files of 2 GiB)
if [ -x /usr/bin/time ]; then
  # The sanitizers' shadow memory is resident too; their unoptimised build
  # would take long over 2 GiB of separators.
  limit=32768
  [ "${SXT_SANITIZED:-0}" = 1 ] && limit=262144
  while IFS='|' read -r what head; do
    [ "${SXT_SANITIZED:-0}" = 1 ] && [ "$head" = none ] && continue
    case_ "MEMOIRE.SXT of 2 GiB: $what"
    fresh && rm -rf "$FT_DIR/w.in"
    if [ "$head" = values ]; then memoire >"$W/MEMOIRE.SXT"; else : >"$W/MEMOIRE.SXT"; fi
    truncate -s 2G "$W/MEMOIRE.SXT"
    WRAP=(/usr/bin/time -o "$FT_DIR/time.txt" -f '%M %e')
    run "$W" colorset '\e'
    WRAP=()
    expect_eq "$CODE" 0 "exit code"
    read -r rss seconds <"$FT_DIR/time.txt"
    echo "   peak resident memory $rss KiB, $seconds s"
    [ "$rss" -lt "$limit" ] || fail "$CASE: peak resident memory $rss KiB"
  done <<'CASES'
the values, FIN*** and a hole|values
nothing but a hole (every byte a separator)|none
CASES
else
  echo "   (/usr/bin/time missing: the huge file cases left out)"
fi
done_
