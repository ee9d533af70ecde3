#!/usr/bin/env bash
# Tones on the default audio output of a local desktop session, played here
# into a file through ALSA's file output: the error beep (111 Hz, 250 ms),
# the key click (3 ms) and the chooser's 1000 Hz tone of 30 ms, measured from
# the samples. Without a usable device, or over ssh, the terminal bell.
source "$(dirname "$0")/lib.sh"

TONESCAN="$SXT_BIN/tonescan"
cp "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT"
mkdir "$E2E_DIR/astro"
cp "$SXT_DATA/STARS.SXT" "$E2E_DIR/astro/"
memoire >"$E2E_DIR/astro/MEMOIRE.SXT"

# An ALSA set-up of its own: the default output writes the raw samples to a
# file and plays them nowhere.
cat >"$E2E_DIR/asound.conf" <<EOF
pcm.!default {
  type file
  slave.pcm { type null }
  file "$E2E_DIR/played.raw"
  format "raw"
}
EOF
# A default output whose card does not exist.
echo 'pcm.!default { type hw; card 31 }' >"$E2E_DIR/nocard.conf"

# The environment of a desktop session on this machine.
desktop=(env -u SSH_CONNECTION -u SSH_CLIENT -u SSH_TTY -u WAYLAND_DISPLAY DISPLAY=:0)

# expect_tones WHAT HZ MS [HZ MS...]: the tones found in what was played are
# these, in this order, each within 1 % of its frequency (0: too short to
# have one) and 1 ms of its length.
expect_tones() {
  local what=$1 found
  shift
  found=$("$TONESCAN" "$E2E_DIR/played.raw") || fail "tonescan failed"
  awk -v want="$*" '
    BEGIN { n = split(want, w, " ") }
    { hz[NR] = $1; ms[NR] = $2 }
    END {
      if (NR != n / 2) exit 1
      for (i = 1; i <= NR; i++) {
        h = w[2 * i - 1]; m = w[2 * i]
        if (h == 0 ? hz[i] != 0 : (hz[i] < h * 0.99 || hz[i] > h * 1.01)) exit 1
        if (ms[i] < m - 1 || ms[i] > m + 1) exit 1
      }
    }' <<<"$found" || fail "$what: played $(tr '\n' ',' <<<"$found"), want (Hz ms) $*"
}

# The bell: tmux runs a hook for each one, a moment after it.
bells() { cat "$E2E_DIR/bells" 2>/dev/null | wc -l; }
expect_bells() {
  local i
  for ((i = 0; i < 20; i++)); do
    [ "$(bells)" -ge "$1" ] && [ "$1" -gt 0 ] && break
    sleep 0.05
  done
  expect_eq "$(bells)" "$1" "bells $2"
}
watch_bells() {
  : >"$E2E_DIR/bells"
  tmux -L "$E2E_SOCK" set -g monitor-bell on
  tmux -L "$E2E_SOCK" set -g bell-action any
  tmux -L "$E2E_SOCK" set-hook -g alert-bell "run-shell 'echo bell >>$E2E_DIR/bells'"
}

# staredit: Ctrl-C refused with the error beep, Esc ends the field with the
# click and the program.
refused_key_then_esc() {
  wait_cursor 1 25
  keys C-c
  sleep 0.4
  keys Escape
  expect_eq "$(wait_exit)" 0 "exit code"
}

start "$E2E_DIR" "${desktop[@]}" "ALSA_CONFIG_PATH=$E2E_DIR/asound.conf" "$SXT_BIN/staredit"
watch_bells
refused_key_then_esc
expect_tones "staredit" 111 250 0 3
expect_bells 0 "with a sound device"
screen | grep -q ALSA && fail "ALSA message on the screen"

# colorset: Esc in the chooser, its click, then the tone.
rm -f "$E2E_DIR/played.raw"
start "$E2E_DIR/astro" "${desktop[@]}" "ALSA_CONFIG_PATH=$E2E_DIR/asound.conf" "$SXT_BIN/colorset"
wait_for "Esc pour terminer"
wait_cursor 55 15
keys Escape
expect_eq "$(wait_exit)" 0 "colorset exit code"
expect_tones "colorset" 0 3 1000 30

# No such card: the bell for the error beep, no message, nothing played.
rm -f "$E2E_DIR/played.raw"
start "$E2E_DIR" "${desktop[@]}" "ALSA_CONFIG_PATH=$E2E_DIR/nocard.conf" "$SXT_BIN/staredit"
watch_bells
refused_key_then_esc
expect_bells 1 "without a sound card"
screen | grep -q ALSA && fail "ALSA message on the screen"

# Logged in over ssh, or no graphical session: the bell, the device unopened.
for vars in "SSH_CONNECTION=127.0.0.1 50000 127.0.0.1 22" "DISPLAY="; do
  E2E_CASE=$vars
  start "$E2E_DIR" "${desktop[@]}" "ALSA_CONFIG_PATH=$E2E_DIR/asound.conf" "$vars" "$SXT_BIN/staredit"
  watch_bells
  refused_key_then_esc
  expect_bells 1 "with $vars"
  [ -e "$E2E_DIR/played.raw" ] && fail "sound played with $vars"
done
echo "terminal sound: ok"
