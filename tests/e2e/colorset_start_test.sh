#!/usr/bin/env bash
# colorset's start-up at a terminal: the help for an unknown parameter, an
# unusable catalogue, and the creation prompt for a missing MEMOIRE.SXT
# answered "Non" and "Oui".
source "$SXT_SOURCE/tests/e2e/lib.sh"

run_in() {
  local dir=$1
  shift
  start "$dir" "$SXT_BIN/colorset" "$@"
}

# 1. An unknown parameter: the help, the interruption, exit 0, no file read or made.
help=$E2E_DIR/help
mkdir "$help"
run_in "$help" /x
expect_eq "$(wait_exit)" 0 "exit code after the help"
out=$(history_screen)
grep -qxF "SXT [C] [path\\Stars[.SXT]] [path\\Memoire[.SXT]]" <<<"$out" || fail "no usage line"
grep -qxF "  path\\Memoire    :  Lire et écrire les fichiers Memoire.SXT et Droites.SXT" <<<"$out" ||
  fail "no memory path line (accents in CP850 shown as UTF-8)"
grep -qxF "NOTA: Le fichier Stars.SXT est indispensable à l\`execution du programme." <<<"$out" ||
  fail "no NOTA line"
grep -qxF "  Programme interrompu" <<<"$out" || fail "no interruption message"
[ -z "$(ls -A "$help")" ] || fail "files created: $(ls -A "$help")"

# 2. A catalogue whose record 60 is named with a lower-case s.
bad=$E2E_DIR/bad
mkdir "$bad"
cp "$SXT_DATA/STARS.SXT" "$bad/STARS.SXT"
printf 's' | dd of="$bad/STARS.SXT" bs=1 seek=$((60 * 41 + 1)) conv=notrunc status=none
run_in "$bad"
expect_eq "$(wait_exit)" 0 "exit code for an unusable catalogue"
out=$(history_screen)
grep -qxF "                 Fichier STARS.SXT inutilisable" <<<"$out" || fail "no unusable message"
grep -qxF "                   Programme interrompu" <<<"$out" || fail "no interruption at row 8"
expect_eq "$(ls "$bad")" "STARS.SXT" "files after an unusable catalogue"

# 3. MEMOIRE.SXT missing, answer "Non": interrupted, nothing written.
no=$E2E_DIR/no
mkdir "$no"
cp "$SXT_DATA/STARS.SXT" "$no/"
run_in "$no"
wait_for "Le fichier MEMOIRE.SXT n'est pas accessible"
expect_eq "$(row 8)" "                 faut-il le créer par défaut ? Non" "the prompt"
wait_cursor 48 8
text n
expect_eq "$(wait_exit)" 0 "exit code after Non"
grep -qxF "                 faut-il le créer par défaut ? Non  Programme interrompu" <<<"$(history_screen)" ||
  fail "no interruption after the answer"
expect_eq "$(ls "$no")" "STARS.SXT" "files after Non"

# 4. The same answered "Oui": the default file, the lines file, then the chooser.
yes=$E2E_DIR/yes
mkdir "$yes"
cp "$SXT_DATA/STARS.SXT" "$yes/"
run_in "$yes"
wait_for "faut-il le créer"
wait_cursor 48 8
text o
wait_for "Esc pour terminer"
expect_eq "$(sed -n '4p;5p;6p;33p' "$yes/MEMOIRE.SXT" | cat -A | tr '\n' ' ')" \
  '23^M$ 31^M$ 48^M$ FIN***^M$ ' "default colours and end line"
expect_eq "$(tail -c 2 "$yes/MEMOIRE.SXT" | od -An -tx1)" " 0d 0a" "the file ends with CR LF"
expect_eq "$(wc -l <"$yes/MEMOIRE.SXT")" 33 "lines of the default file"
expect_eq "$(stat -c %s "$yes/DROITES.SXT")" 132 "size of the new lines file"
keys Escape
expect_eq "$(wait_exit)" 0 "exit code after the chooser"
echo "ok"
