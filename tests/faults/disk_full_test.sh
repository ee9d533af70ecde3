#!/usr/bin/env bash
# A full disk: a 64 KiB tmpfs in a private mount namespace, filled up before
# the program runs. On tmpfs a write into a page the file already has still
# succeeds; only a write that needs a new page fails, so the catalogue cases
# append across the 4096-byte boundary (record 99 holds bytes 4059 to 4099).
source "${SXT_SOURCE:?}/tests/faults/lib.sh" || exit 1
need_root

prep=$FT_DIR/prep
ref=$FT_DIR/ref
mkdir -p "$prep"
catalogue 98 >"$prep/STARS.SXT"  # 4018 bytes: one page

# The same keys on a file system with room give the reference file.
reference() {
  rm -rf "$ref" && cp -a "$prep" "$ref"
  run "$ref" staredit "$1"
  expect_eq "$CODE" 0 "reference run"
}

case_ "staredit appends record 98 (inside the page), then record 99 across the page boundary"
keys='98\r\r\r\r\r99\r\r\r\r\r  1\e'
reference "$keys"
expect_eq "$(size_of "$ref/STARS.SXT")" $((100 * 41)) "reference size"
run_mounted full 64k "$prep" staredit "$keys"
expect_eq "$FREE" 0 "free space before the run"
expect_eq "$CODE" 101 "exit code"
screen_has "Runtime error 101 at "
# Record 98 fitted into the last page and stays; record 99 left no part behind.
expect_eq "$(size_of "$AFTER/STARS.SXT")" $((99 * 41)) "catalogue size"
head -c $((99 * 41)) "$ref/STARS.SXT" >"$FT_DIR/want"
same_file "$AFTER/STARS.SXT" "$FT_DIR/want"
entries_are "$AFTER" "STARS.SXT"

case_ "staredit appends record 99 across the page boundary, killed if it cuts a part record back"
# A record written in part and then cut back leaves the part behind when a
# kill comes between the two: nothing of a record may reach the file before
# its space is there.
if command -v strace >/dev/null 2>&1; then
  MOUNT_WRAP="strace -qq -f -o /dev/null -e trace=ftruncate -e inject=ftruncate:signal=SIGKILL"
  run_mounted full 64k "$prep" staredit '98\r\r\r\r\r99\r\r\r\r\r  1\e'
  MOUNT_WRAP=
  expect_eq "$CODE" 101 "exit code"
  expect_eq "$(size_of "$AFTER/STARS.SXT")" $((99 * 41)) "catalogue size"
  same_file "$AFTER/STARS.SXT" "$FT_DIR/want"
  # The next start reads every record.
  run "$AFTER" staredit '\e'
  expect_eq "$CODE" 0 "exit code of the next start"
else
  echo "   (strace missing: case left out)"
fi

case_ "staredit rewrites records in place on the full disk"
keys='05X\r\r\r\r\r97\r\r\r\r\r\e'
reference "$keys"
run_mounted full 64k "$prep" staredit "$keys"
expect_eq "$FREE" 0 "free space before the run"
expect_eq "$CODE" 0 "exit code"
same_file "$AFTER/STARS.SXT" "$ref/STARS.SXT"

# colorset: a usable catalogue, a complete MEMOIRE.SXT, a DROITES.SXT.
rm -rf "$prep" && mkfixture "$prep"

case_ "colorset's final save of MEMOIRE.SXT on the full disk"
run_mounted full 64k "$prep" colorset '042\e'
expect_eq "$FREE" 0 "free space before the run"
expect_eq "$CODE" 101 "exit code"
screen_has "Sauvegarde des parametres Runtime error 101 at "
same_file "$AFTER/MEMOIRE.SXT" "$prep/MEMOIRE.SXT"
same_file "$AFTER/DROITES.SXT" "$prep/DROITES.SXT"
entries_are "$AFTER" "DROITES.SXT MEMOIRE.SXT STARS.SXT"

case_ "colorset's start-up save (colour option) on the full disk"
run_mounted full 64k "$prep" colorset '\t\t\t' C
expect_eq "$FREE" 0 "free space before the run"
expect_eq "$CODE" 101 "exit code"
screen_has "Runtime error 101 at "
same_file "$AFTER/MEMOIRE.SXT" "$prep/MEMOIRE.SXT"
entries_are "$AFTER" "DROITES.SXT MEMOIRE.SXT STARS.SXT"

case_ "colorset creating DROITES.SXT on the full disk"
rm "$prep/DROITES.SXT"
run_mounted full 64k "$prep" colorset '\e'
expect_eq "$FREE" 0 "free space before the run"
expect_eq "$CODE" 101 "exit code"
screen_has "Runtime error 101 at "
same_file "$AFTER/MEMOIRE.SXT" "$prep/MEMOIRE.SXT"
entries_are "$AFTER" "MEMOIRE.SXT STARS.SXT"

case_ "the same colorset run with room: the new colour is saved"
run_mounted plain 64k "$prep" colorset '042\e'
expect_eq "$CODE" 0 "exit code"
memoire 42 >"$FT_DIR/want"
same_file "$AFTER/MEMOIRE.SXT" "$FT_DIR/want"
entries_are "$AFTER" "DROITES.SXT MEMOIRE.SXT STARS.SXT"
done_
