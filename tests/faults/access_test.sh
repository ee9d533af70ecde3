#!/usr/bin/env bash
# Files out of reach: a read-only file system (a tmpfs remounted read-only in
# a private mount namespace), files and directories that the user may not
# write (root without the capabilities that override permissions), and a
# directory missing from a path. Each case checks the report, the exit code
# and that every file is as it was, with nothing added.
source "${SXT_SOURCE:?}/tests/faults/lib.sh" || exit 1
need_root
need_tool capsh libcap2-bin

prep=$FT_DIR/prep
mkfixture "$prep"
all="DROITES.SXT MEMOIRE.SXT STARS.SXT"

unchanged() {  # unchanged DIR: the fixture's three files as they were, nothing else
  local f
  for f in $all; do same_file "$1/$f" "$prep/$f"; done
  entries_are "$1" "$all"
}

# --- read-only file system
case_ "staredit on a read-only file system"
run_mounted ro 1m "$prep" staredit '\e'
expect_eq "$CODE" 5 "exit code"
screen_has "Runtime error 005 at "
unchanged "$AFTER"

case_ "colorset on a read-only file system: the catalogue cannot be opened for writing"
run_mounted ro 1m "$prep" colorset '\e'
expect_eq "$CODE" 5 "exit code"
screen_has "Runtime error 005 at "
unchanged "$AFTER"

# The catalogue elsewhere, writable; MEMOIRE.SXT and DROITES.SXT read-only.
mkdir -p "$FT_DIR/cat" && cp "$prep/STARS.SXT" "$FT_DIR/cat/"
case_ "colorset's start-up save (colour option) into a read-only file system"
run_mounted ro 1m "$prep" colorset '\t\t\t' C "$FT_DIR/cat/STARS"
expect_eq "$CODE" 0 "exit code"
screen_has "Le fichier MEMOIRE.SXT n'est pas accessible"
screen_has "  Programme interrompu"
unchanged "$AFTER"

case_ "colorset with the lines file on a read-only file system"
run_mounted ro 1m "$prep" colorset '\e' "$FT_DIR/cat/STARS"
expect_eq "$CODE" 5 "exit code"
screen_has "Runtime error 005 at "
unchanged "$AFTER"

# --- permissions, as a root that they bind
WRAP=("${UNPRIVILEGED[@]}")
fresh() {
  rm -rf "$FT_DIR/w" && cp -a "$prep" "$FT_DIR/w"
  W=$FT_DIR/w
}

case_ "staredit on a catalogue that may not be written"
fresh && chmod 444 "$W/STARS.SXT"
run "$W" staredit '\e'
expect_eq "$CODE" 5 "exit code"
screen_has "Runtime error 005 at "
unchanged "$W"

case_ "staredit as root with its capabilities on the same catalogue: it writes (the fault is real)"
WRAP=()
run "$W" staredit '05X\r\r\r\r\r\e'
expect_eq "$CODE" 0 "exit code"
cmp -s "$W/STARS.SXT" "$prep/STARS.SXT" && fail "$CASE: record 5 not written"
WRAP=("${UNPRIVILEGED[@]}")

case_ "colorset on a catalogue that may not be read"
fresh && chmod 000 "$W/STARS.SXT"
run "$W" colorset '\e'
expect_eq "$CODE" 5 "exit code"
screen_has "Runtime error 005 at "
unchanged "$W"

case_ "colorset on a MEMOIRE.SXT that may not be read"
fresh && chmod 000 "$W/MEMOIRE.SXT"
run "$W" colorset '\e'
expect_eq "$CODE" 5 "exit code"
screen_has "Runtime error 005 at "
unchanged "$W"

case_ "colorset's final save over a MEMOIRE.SXT that may not be written"
fresh && chmod 444 "$W/MEMOIRE.SXT"
run "$W" colorset '042\e'
expect_eq "$CODE" 5 "exit code"
screen_has "Le fichier MEMOIRE.SXT n'est pas accessible"
unchanged "$W"

case_ "colorset's start-up save (colour option) over a MEMOIRE.SXT that may not be written"
fresh && chmod 444 "$W/MEMOIRE.SXT"
run "$W" colorset '\t\t\t' C
expect_eq "$CODE" 0 "exit code"
screen_has "Le fichier MEMOIRE.SXT n'est pas accessible"
screen_has "  Programme interrompu"
unchanged "$W"

case_ "colorset's final save without the capabilities that override permissions"
fresh
run "$W" colorset '042\e'
expect_eq "$CODE" 0 "exit code"
memoire 42 >"$FT_DIR/new.MEMOIRE"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
entries_are "$W" "$all"

case_ "colorset's final save over another owner's MEMOIRE.SXT without CAP_CHOWN: rewritten in place, owner kept"
fresh && chown 1234:5678 "$W/MEMOIRE.SXT" && chmod 666 "$W/MEMOIRE.SXT"
inode=$(stat -c %i "$W/MEMOIRE.SXT")
WRAP=(capsh --drop=cap_dac_override,cap_dac_read_search,cap_chown,cap_fowner -- -c 'exec "$0" "$@"')
run "$W" colorset '042\e'
WRAP=("${UNPRIVILEGED[@]}")
expect_eq "$CODE" 0 "exit code"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
expect_eq "$(stat -c '%u:%g %a %i' "$W/MEMOIRE.SXT")" "1234:5678 666 $inode" "owner, group, mode and inode"
entries_are "$W" "$all"

case_ "colorset's final save in a directory that may not be written: the file is rewritten in place"
fresh && chmod 555 "$W"
inode=$(stat -c %i "$W/MEMOIRE.SXT")
run "$W" colorset '042\e'
chmod 755 "$W"
expect_eq "$CODE" 0 "exit code"
memoire 42 >"$FT_DIR/new.MEMOIRE"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
expect_eq "$(stat -c %i "$W/MEMOIRE.SXT")" "$inode" "inode of MEMOIRE.SXT"
same_file "$W/STARS.SXT" "$prep/STARS.SXT"
entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"

case_ "colorset creating DROITES.SXT in a directory that may not be written"
fresh && rm "$W/DROITES.SXT" && chmod 555 "$W"
run "$W" colorset '\e'
chmod 755 "$W"
expect_eq "$CODE" 5 "exit code"
screen_has "Runtime error 005 at "
entries_are "$W" "MEMOIRE.SXT STARS.SXT"

# --- a directory missing from a path
WRAP=()
case_ "colorset with the catalogue in a missing directory"
fresh
run "$W" colorset '\e' nodir/stars
expect_eq "$CODE" 0 "exit code"
screen_has "Le fichier NODIR/STARS.SXT n'est pas accessible"
screen_has "  Programme interrompu"
unchanged "$W"

case_ "colorset asked to create MEMOIRE.SXT in a missing directory"
run "$W" colorset 'O' nodir/memoire
expect_eq "$CODE" 0 "exit code"
# The answer cleared the question away; the failed creation is what is shown.
screen_lacks "faut-il le cr"
screen_has "Le fichier NODIR/MEMOIRE.SXT n'est pas accessible"
screen_has "  Programme interrompu"
unchanged "$W"

case_ "colorset asked to create MEMOIRE.SXT under a path through a file"
run "$W" colorset 'O' droites.sxt/memoire
expect_eq "$CODE" 0 "exit code"
screen_lacks "faut-il le cr"
screen_has "Le fichier DROITES.SXT/MEMOIRE.SXT n'est pas accessible"
unchanged "$W"
done_
