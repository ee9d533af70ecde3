#!/usr/bin/env bash
# starcat update where the catalogue cannot be replaced: a read-only file
# (root without the capabilities that override permissions) and a full disk.
# The catalogue stays as it was, nothing is left beside it, and the run says
# why on stderr with its exit code.
source "${SXT_SOURCE:?}/tests/faults/lib.sh" || exit 1
need_root
need_tool capsh libcap2-bin

sample=$SXT_DATA/STARS.SXT

case_ "update of a read-only catalogue"
d=$FT_DIR/readonly
mkdir -p "$d" && cp "$sample" "$d/STARS.SXT" && chmod 444 "$d/STARS.SXT"
capsh --drop=cap_dac_override,cap_dac_read_search -- -c \
  "cd '$d' && '$SXT_BIN/starcat' update --date 2025-06-01 >'$FT_DIR/out' 2>'$FT_DIR/err'"
expect_eq "$?" 2 "exit code"
grep -qF "starcat : impossible d'écrire STARS.SXT : accès refusé" "$FT_DIR/err" ||
  fail "$CASE: stderr: $(cat "$FT_DIR/err")"
cmp -s "$sample" "$d/STARS.SXT" || fail "$CASE: catalogue changed"
expect_eq "$(ls -A "$d")" "STARS.SXT" "entries"
expect_eq "$(stat -c %a "$d/STARS.SXT")" 444 "mode"

case_ "update on a full disk"
d=$FT_DIR/full
mkdir -p "$d"
unshare -m sh -c "
  mount -t tmpfs -o size=64k tmpfs '$d' || exit 90
  cp '$sample' '$d/STARS.SXT' || exit 91
  head -c 1000000 /dev/zero >'$d/fill' 2>/dev/null
  cd '$d' && '$SXT_BIN/starcat' update --date 2025-06-01 >'$FT_DIR/out' 2>'$FT_DIR/err'
  echo \$? >'$FT_DIR/code'
  cmp -s '$sample' '$d/STARS.SXT' && echo same >'$FT_DIR/same'
  ls -A '$d' >'$FT_DIR/entries'"
expect_eq "$(cat "$FT_DIR/code")" 101 "exit code"
grep -qxF "starcat : écriture de STARS.SXT impossible : disque plein ; l'ancien contenu reste" "$FT_DIR/err" ||
  fail "$CASE: stderr: $(cat "$FT_DIR/err")"
expect_eq "$(cat "$FT_DIR/same" 2>/dev/null)" same "catalogue unchanged"
expect_eq "$(tr '\n' ' ' <"$FT_DIR/entries")" "STARS.SXT fill " "entries"

# ulimit -f counts blocks of 1,024 bytes; the sample's CSV is about 5 KB.
case_ "export under ulimit -f: cut short, said so, exit 101"
d=$FT_DIR/limited && mkdir -p "$d"
bash -c "ulimit -f 2 && '$SXT_BIN/starcat' export '$sample' >'$d/out.csv' 2>'$FT_DIR/err'"
expect_eq "$?" 101 "exit code"
grep -qF "starcat : écriture de la sortie standard impossible : fichier trop grand (taille limitée, ulimit -f) ; la sortie est incomplète" \
  "$FT_DIR/err" || fail "$CASE: stderr: $(cat "$FT_DIR/err")"
expect_eq "$(size_of "$d/out.csv")" 2048 "bytes written"

case_ "update under ulimit -f: French message naming the file, exit 101, catalogue unchanged"
cp "$sample" "$d/STARS.SXT"
bash -c "cd '$d' && ulimit -f 2 && '$SXT_BIN/starcat' update --date 2025-06-01 >/dev/null 2>'$FT_DIR/err'"
expect_eq "$?" 101 "exit code"
grep -qxF "starcat : écriture de STARS.SXT impossible : fichier trop grand (taille limitée, ulimit -f) ; l'ancien contenu reste" \
  "$FT_DIR/err" || fail "$CASE: stderr: $(cat "$FT_DIR/err")"
cmp -s "$sample" "$d/STARS.SXT" || fail "$CASE: catalogue changed"
expect_eq "$(ls -A "$d" | tr '\n' ' ')" "STARS.SXT out.csv " "entries"

done_
