#!/usr/bin/env bash
# Files as their owners made them: a MEMOIRE.SXT that is a symbolic link, a
# hard link, or someone else's file keeps being that after a save; a dangling
# link is a missing file, created where it points; one name, whatever its
# case, leads every program to the same file, and never to a directory; a
# parameter with a character that code page 850 lacks names no file.
source "${SXT_SOURCE:?}/tests/faults/lib.sh" || exit 1

prep=$FT_DIR/prep
mkfixture "$prep"
memoire 42 >"$FT_DIR/new.MEMOIRE"
lines_file >"$FT_DIR/new.DROITES"
all="DROITES.SXT MEMOIRE.SXT STARS.SXT"
W=$FT_DIR/w
S=$FT_DIR/shared
fresh() { rm -rf "$W" "$S" && cp -a "$prep" "$W" && mkdir "$S"; }

# --- the save of MEMOIRE.SXT
case_ "MEMOIRE.SXT a symbolic link to a shared file: the shared file is saved, the link stays"
fresh
mv "$W/MEMOIRE.SXT" "$S/MEMOIRE.SXT"
ln -s ../shared/MEMOIRE.SXT "$W/MEMOIRE.SXT"
run "$W" colorset '042\e'
expect_eq "$CODE" 0 "exit code"
expect_eq "$(readlink "$W/MEMOIRE.SXT")" "../shared/MEMOIRE.SXT" "link"
same_file "$S/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
entries_are "$S" "MEMOIRE.SXT"
entries_are "$W" "$all"

case_ "MEMOIRE.SXT of another owner and group, mode 640, saved by root: all three kept"
[ "$(id -u)" = 0 ] || cannot_run "needs root to give the file to another owner"
fresh
chown 1234:5678 "$W/MEMOIRE.SXT" && chmod 640 "$W/MEMOIRE.SXT"
run "$W" colorset '042\e'
expect_eq "$CODE" 0 "exit code"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
expect_eq "$(stat -c '%u:%g %a' "$W/MEMOIRE.SXT")" "1234:5678 640" "owner, group and mode"
entries_are "$W" "$all"

case_ "MEMOIRE.SXT with a second name: rewritten in place, both names see the new file"
fresh
ln "$W/MEMOIRE.SXT" "$S/MEMOIRE.SXT"
inode=$(stat -c %i "$W/MEMOIRE.SXT")
run "$W" colorset '042\e'
expect_eq "$CODE" 0 "exit code"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
expect_eq "$(stat -c '%i %h' "$S/MEMOIRE.SXT")" "$inode 2" "inode and links of the second name"
entries_are "$W" "$all"

# --- dangling links: missing files, offered for creation and created where they point
# A fresh fixture whose NAME is a link to a file of that name not yet made.
dangle() {
  fresh
  rm "$W/$1"
  ln -s "../shared/$1" "$W/$1"
}

case_ "MEMOIRE.SXT a dangling link: offered for creation, its target created"
dangle MEMOIRE.SXT
# The question, then "o" to it; after the start-up's save the chooser, Esc.
run "$W" colorset 'o\e'
expect_eq "$CODE" 0 "exit code"
expect_eq "$(readlink "$W/MEMOIRE.SXT")" "../shared/MEMOIRE.SXT" "link"
expect_eq "$(tail -c 8 "$S/MEMOIRE.SXT" | od -An -c | tr -s ' ')" " F I N * * * \r \n" "end of the new file"
expect_eq "$(wc -l <"$S/MEMOIRE.SXT")" 33 "lines of the new file"
entries_are "$S" "MEMOIRE.SXT"

case_ "MEMOIRE.SXT a dangling link, and the question answered no"
dangle MEMOIRE.SXT
run "$W" colorset 'n'
expect_eq "$CODE" 0 "exit code"
screen_has "Le fichier MEMOIRE.SXT n'est pas accessible"
screen_has "faut-il le cr"
screen_has "  Programme interrompu"
entries_are "$S" ""

case_ "DROITES.SXT a dangling link: its target created"
dangle DROITES.SXT
run "$W" colorset '\e'
expect_eq "$CODE" 0 "exit code"
expect_eq "$(readlink "$W/DROITES.SXT")" "../shared/DROITES.SXT" "link"
same_file "$S/DROITES.SXT" "$FT_DIR/new.DROITES"
entries_are "$S" "DROITES.SXT"

# --- one file per name
case_ "a directory named as staredit asks (stars.SXT) beside the catalogue STARS.SXT"
fresh
mkdir "$W/stars.SXT"
run "$W" staredit '05X\r\r\r\r\r\e'
expect_eq "$CODE" 0 "exit code"
screen_has "60  Sadr"
cmp -s "$W/STARS.SXT" "$prep/STARS.SXT" && fail "$CASE: record 5 not written to STARS.SXT"
expect_eq "$(stat -c %s "$W/STARS.SXT")" $((61 * 41)) "catalogue size"
entries_are "$W" "$all stars.SXT"

case_ "catalogues STARS.SXT and stars.SXT: staredit and colorset both take STARS.SXT"
fresh
# stars.SXT: record 60 no longer a star's, so that colorset would refuse it.
cp "$prep/STARS.SXT" "$W/stars.SXT"
printf 'X' | dd of="$W/stars.SXT" bs=1 seek=$((60 * 41 + 1)) conv=notrunc 2>/dev/null
cp "$W/stars.SXT" "$FT_DIR/stars.lower"
run "$W" staredit '05X\r\r\r\r\r\e'
expect_eq "$CODE" 0 "exit code of staredit"
same_file "$W/stars.SXT" "$FT_DIR/stars.lower"
cmp -s "$W/STARS.SXT" "$prep/STARS.SXT" && fail "$CASE: staredit did not write STARS.SXT"
run "$W" colorset '042\e'
expect_eq "$CODE" 0 "exit code of colorset"
screen_lacks "inutilisable"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"

# --- characters without a code-page-850 form
case_ "colorset €€stars beside ABSTARS.SXT: not a pattern, not accessible"
fresh
cp "$prep/STARS.SXT" "$W/ABSTARS.SXT"
run "$W" colorset '' '€€stars'
expect_eq "$CODE" 0 "exit code"
screen_has "Le fichier ??STARS.SXT n'est pas accessible"
screen_has "  Programme interrompu"
entries_are "$W" "ABSTARS.SXT $all"

case_ "colorset €€memoire, the creation accepted: not accessible, nothing made"
fresh
run "$W" colorset 'o' '€€memoire'
expect_eq "$CODE" 0 "exit code"
screen_has "Le fichier ??MEMOIRE.SXT n'est pas accessible"
screen_has "  Programme interrompu"
entries_are "$W" "$all"
for f in $all; do same_file "$W/$f" "$prep/$f"; done
done_
