# Helpers for end-to-end tests: run a built program in a detached tmux
# session of 80x25 on a fixture directory, type keys, read the screen.
# Source it; SXT_BIN, SXT_DATA and SXT_SOURCE come from ctest.
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"

E2E_SOCK="sxt-e2e-$$-${RANDOM}"
E2E_STARTS=0
E2E_DIR=$SXT_TMP

on_exit() { tmux -L "$E2E_SOCK" kill-server >/dev/null 2>&1 || true; }
# A loop over cases sets E2E_CASE to the case's input, so that a failure
# inside a helper (wait_for, wait_cursor ...) still names it.
E2E_CASE=
on_fail() {
  [ -z "$E2E_CASE" ] || echo "in case: $E2E_CASE" >&2
  echo "--- screen ---" >&2
  tmux -L "$E2E_SOCK" capture-pane -p -t e2e >&2 2>/dev/null || true
}

# start DIR COMMAND...: runs COMMAND in DIR inside tmux (TERM as tmux sets
# it), in a fresh session. A shell around it writes its exit code to a file
# (tmux can be late to reap a pane's process under load) and then keeps the
# pane open, so the last screen stays as the program left it. Each session
# has a server of its own: kill-server returns before the old server is gone,
# and a new session on the same socket may reach the dying one.
start() {
  local dir=$1
  shift
  local cmd
  printf -v cmd '%q ' "$@"
  tmux -L "$E2E_SOCK" kill-server >/dev/null 2>&1 || true
  E2E_SOCK="sxt-e2e-$$-${RANDOM}-$((++E2E_STARTS))"
  rm -f "$E2E_DIR/.exit-code"
  printf 'set -s escape-time 0\nset -g remain-on-exit on\nset -g status off\n' >"$E2E_DIR/.tmux.conf"
  tmux -L "$E2E_SOCK" -f "$E2E_DIR/.tmux.conf" new-session -d -s e2e -x 80 -y 25 \
    "cd $(printf %q "$dir") && env LANG=C.UTF-8 LC_ALL=C.UTF-8 $cmd; echo \$? >$(printf %q "$E2E_DIR/.exit-code"); exec sleep 600"
}

# The program's pid: the child of the shell that start() runs in the pane.
program_pid() {
  local shell i pid
  shell=$(tmux -L "$E2E_SOCK" display -p -t e2e '#{pane_pid}')
  for ((i = 0; i < 100; i++)); do
    pid=$(pgrep -P "$shell" -x "$1") && { echo "$pid"; return 0; }
    sleep 0.05
  done
  fail "no $1 process"
}

keys() { tmux -L "$E2E_SOCK" send-keys -t e2e "$@"; }
text() { tmux -L "$E2E_SOCK" send-keys -t e2e -l "$1"; }
screen() { tmux -L "$E2E_SOCK" capture-pane -p -t e2e; }
screen_colours() { tmux -L "$E2E_SOCK" capture-pane -p -e -t e2e; }
# row N (1-based) of the screen, trailing blanks kept as tmux gives them
row() { screen | sed -n "${1}p"; }

# wait_for TEXT [SECONDS]: polls until the screen shows TEXT.
wait_for() {
  local want=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    screen | grep -qF -- "$want" && return 0
    sleep 0.05
  done
  fail "timed out waiting for: $want"
}

# wait_exit [SECONDS]: polls until the program has ended; prints its exit code.
wait_exit() {
  local limit=${1:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    if [ -s "$E2E_DIR/.exit-code" ]; then cat "$E2E_DIR/.exit-code"; return 0; fi
    sleep 0.05
  done
  fail "program did not end"
}

# The whole pane, its history included.
history_screen() { tmux -L "$E2E_SOCK" capture-pane -p -S - -t e2e; }

# wait_row N TEXT: polls until row N, trailing blanks dropped, is TEXT.
wait_row() {
  local i got
  for ((i = 0; i < 200; i++)); do
    got=$(row "$1" | sed 's/ *$//')
    [ "$got" = "$2" ] && return 0
    sleep 0.05
  done
  fail "row $1 is [$got], want [$2]"
}

# wait_cursor COL ROW: polls until the cursor stands at (COL, ROW), 1-based.
wait_cursor() {
  local want="$1,$2" i
  for ((i = 0; i < 200; i++)); do
    local at
    at=$(tmux -L "$E2E_SOCK" display -p -t e2e '#{e|+:#{cursor_x},1},#{e|+:#{cursor_y},1}')
    [ "$at" = "$want" ] && return 0
    sleep 0.05
  done
  fail "cursor not at $want"
}

expect_eq() { [ "$1" = "$2" ] || fail "${3:-values differ}: got [$1], want [$2]"; }
