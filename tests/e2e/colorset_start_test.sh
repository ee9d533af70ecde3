#!/usr/bin/env bash
# colorset's start-up at a terminal: the help for an unknown parameter, an
# unusable catalogue, and the creation prompt for a missing MEMOIRE.SXT
# answered "Non" and "Oui".
source "$SXT_SOURCE/tests/e2e/lib.sh"

# run_in DIR ARGS...: starts colorset in DIR in a fresh session. A shell
# around it keeps its exit code in $E2E_DIR/rc and keeps the pane open, so
# the exit code does not depend on tmux reaping the program.
run_in() {
  local dir=$1
  shift
  tmux -L "$E2E_SOCK" kill-session -t e2e >/dev/null 2>&1 || true
  rm -f "$E2E_DIR/rc"
  start "$dir" sh -c 'rc=$1; shift; "$@"; echo $? >"$rc"; exec sleep 600' \
    sh "$E2E_DIR/rc" "$SXT_BIN/colorset" "$@"
}

# exit_code: the program's exit code once it has ended.
exit_code() {
  local i
  for ((i = 0; i < 200; i++)); do
    if [ -s "$E2E_DIR/rc" ]; then
      cat "$E2E_DIR/rc"
      return 0
    fi
    sleep 0.05
  done
  fail "program did not end"
}

# The whole pane, history included: the last screen is printed at the end.
everything() { tmux -L "$E2E_SOCK" capture-pane -p -S - -t e2e; }

# 1. An unknown parameter: the help, the interruption, exit 0, no file read or made.
help=$E2E_DIR/help
mkdir "$help"
run_in "$help" /x
expect_eq "$(exit_code)" 0 "exit code after the help"
out=$(everything)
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
expect_eq "$(exit_code)" 0 "exit code for an unusable catalogue"
out=$(everything)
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
expect_eq "$(exit_code)" 0 "exit code after Non"
grep -qxF "                 faut-il le créer par défaut ? Non  Programme interrompu" <<<"$(everything)" ||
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
expect_eq "$(exit_code)" 0 "exit code after the chooser"
echo "ok"
