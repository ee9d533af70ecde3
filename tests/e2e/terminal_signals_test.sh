#!/usr/bin/env bash
# Ends from outside in the middle of an edit: each stop signal restores the
# terminal, writes nothing and exits with 128 + the signal; so does the
# terminal going away. Ctrl-C at the keyboard is only a refused key; Ctrl-Z
# suspends to the shell and fg brings the screen back as it was.
source "$(dirname "$0")/lib.sh"

cp "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT"
mkdir "$E2E_DIR/astro"
cp "$SXT_DATA/STARS.SXT" "$E2E_DIR/astro/"
memoire >"$E2E_DIR/astro/MEMOIRE.SXT"
cp "$E2E_DIR/astro/MEMOIRE.SXT" "$E2E_DIR/MEMOIRE.before"

# Record 12 displayed, its name left, Dec1 changed in its field: the record
# is in progress, nothing of it written yet.
edit_in_progress() {
  start "$E2E_DIR" "$SXT_BIN/staredit"
  wait_for " 0"
  wait_cursor 1 25
  text "12"
  wait_cursor 5 25
  keys Enter
  wait_cursor 25 25
  text "-"
  wait_for "12  Capella             -45.9980"
}

# The terminal left as the shell had it, the last screen printed in it.
restored() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ "$(tmux -L "$E2E_SOCK" display -p -t e2e '#{alternate_on}')" = 0 ] &&
      screen | grep -qF "12  Capella             -45.9980" && return 0
    sleep 0.05
  done
  fail "terminal not restored with the last screen after $1"
}

for sig in TERM HUP INT QUIT; do
  E2E_CASE="SIG$sig"
  edit_in_progress
  kill -s "$sig" "$(program_pid staredit)"
  expect_eq "$(wait_exit)" $((128 + $(kill -l "$sig"))) "exit code after SIG$sig"
  restored "SIG$sig"
  cmp -s "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT" || fail "catalogue changed by SIG$sig"
done
E2E_CASE=

# colorset, a colour typed in the chooser: MEMOIRE.SXT untouched, no new file.
start "$E2E_DIR/astro" "$SXT_BIN/colorset"
wait_for "Esc pour terminer"
wait_cursor 55 15
text "7"
wait_for "Texte Normal                  723"
kill -s TERM "$(program_pid colorset)"
expect_eq "$(wait_exit)" 143 "colorset exit code after SIGTERM"
cmp -s "$E2E_DIR/MEMOIRE.before" "$E2E_DIR/astro/MEMOIRE.SXT" || fail "MEMOIRE.SXT changed"
expect_eq "$(ls "$E2E_DIR/astro" | tr '\n' ' ')" "DROITES.SXT MEMOIRE.SXT STARS.SXT " "files"

# The terminal goes away (its pane is killed): the program ends at once.
edit_in_progress
pid=$(program_pid staredit)
tmux -L "$E2E_SOCK" kill-pane -t e2e
for ((i = 0; i < 40; i++)); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "still running after its terminal went away"
cmp -s "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT" || fail "catalogue changed by the hang-up"

# Ctrl-C and Ctrl-\ at the keyboard are keys the field refuses: the program
# goes on, the field as it was; Esc brings back the field's text.
edit_in_progress
keys C-c 'C-\'
text "1"
wait_for "12  Capella             -15.9980"
keys Escape
wait_for "12  Capella             +45.9980"
keys Escape
expect_eq "$(wait_exit)" 0 "exit code after Ctrl-C and Esc"
cmp -s "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT" || fail "catalogue changed"

# Ctrl-Z under a shell with job control: the shell's terminal back (cooked,
# echo on, off the alternate screen); fg: the same screen again, and the edit
# goes on where it was.
tmux -L "$E2E_SOCK" kill-server >/dev/null 2>&1 || true
tmux -L "$E2E_SOCK" -f "$E2E_DIR/.tmux.conf" new-session -d -s e2e -x 80 -y 25 \
  "cd $(printf %q "$E2E_DIR") && env LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1='sh$ ' bash --norc --noprofile -i"
wait_for 'sh$'
text "$SXT_BIN/staredit"
keys Enter
wait_cursor 1 25
text "12"
wait_cursor 5 25
before=$(screen)
keys C-z
wait_for "Stopped"
expect_eq "$(tmux -L "$E2E_SOCK" display -p -t e2e '#{alternate_on}')" 0 "alternate screen while stopped"
text 'echo modes=$(stty -a | tr " " "\n" | grep -cx -e -isig -e -icanon -e -echo) $(stty -a | grep -o "intr = ^C")'
keys Enter
wait_for "modes=0 intr = ^C"
text "fg"
keys Enter
for ((i = 0; i < 100; i++)); do
  [ "$(screen)" = "$before" ] && break
  sleep 0.05
done
expect_eq "$(screen)" "$before" "screen after fg"
wait_cursor 5 25
expect_eq "$(tmux -L "$E2E_SOCK" display -p -t e2e '#{alternate_on}')" 1 "alternate screen after fg"
keys Enter
wait_cursor 25 25
keys Escape
wait_for 'sh$'
echo "terminal signals: ok"
