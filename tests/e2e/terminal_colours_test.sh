#!/usr/bin/env bash
# Colours and glyphs on the common terminal types, read back from tmux: the
# palette of the colour chooser, each of its 128 attributes, under terminals
# of 16 colours and of 8 (bright foregrounds then bold); the code page's
# glyphs as readable ASCII and line drawing outside a UTF-8 locale.
source "$(dirname "$0")/lib.sh"

mkdir "$E2E_DIR/astro"
cp "$SXT_DATA/STARS.SXT" "$E2E_DIR/astro/"
esc=$'\e'

# cells: the pane's cells as "row col fg bg bold", one a line, from its
# capture with escapes (the state carries on from one line to the next; the
# default colours count as light grey on black, as the screen's normal ones).
cells() {
  screen_colours | LC_ALL=C awk '
    BEGIN { fg = 37; bg = 40; bold = 0 }
    {
      line = $0; col = 0; i = 1
      while (i <= length(line)) {
        ch = substr(line, i, 1)
        if (ch == "\033") {
          rest = substr(line, i + 2)
          j = index(rest, "m")
          n = split(substr(rest, 1, j - 1), p, ";")
          if (n == 0) { n = 1; p[1] = 0 }
          for (k = 1; k <= n; k++) {
            v = p[k] + 0
            if (v == 0) { fg = 37; bg = 40; bold = 0 }
            else if (v == 1) bold = 1
            else if (v == 22) bold = 0
            else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) fg = v
            else if (v == 39) fg = 37
            else if (v >= 40 && v <= 47) bg = v
            else if (v == 49) bg = 40
            else if ((v == 38 || v == 48) && p[k + 1] == 5) {
              c = p[k + 2] + 0; code = c < 8 ? c : c + 52
              if (v == 38) fg = 30 + code; else bg = 40 + code
              k += 2
            }
          }
          i += j + 2
          continue
        }
        i++
        if (ch == "\016" || ch == "\017") continue
        col++
        print NR, col, fg, bg, bold
      }
    }'
}

# ansi PC: the ANSI number of a PC colour 0-7 (blue and red change places).
ansi() { echo $(((($1 & 1) << 2) | ($1 & 2) | (($1 & 4) >> 2))); }

# The palette: attribute n is written as "%4d" at row 2 + n / 16, columns
# 8 + 4 (n mod 16) to 11 + 4 (n mod 16). Checks the last digit of each.
check_palette() {
  local term=$1 colours=$2 n want got
  cells >"$E2E_DIR/cells"
  for ((n = 0; n < 128; n++)); do
    local fg=$((n & 15)) bg=$((n >> 4)) fgcode bold=0
    if [ "$colours" = 16 ]; then
      fgcode=$(((fg < 8 ? 30 : 90) + $(ansi $((fg & 7)))))
    else
      fgcode=$((30 + $(ansi $((fg & 7)))))
      bold=$(((fg & 8) >> 3))
    fi
    want="$((2 + n / 16)) $((11 + 4 * (n % 16))) $fgcode $((40 + $(ansi "$bg"))) $bold"
    got=$(awk -v r=$((2 + n / 16)) -v c=$((11 + 4 * (n % 16))) '$1 == r && $2 == c' "$E2E_DIR/cells")
    [ "$got" = "$want" ] || fail "TERM=$term attribute $n: got [$got], want [$want] (row col fg bg bold)"
  done
}

for entry in xterm-256color:16 tmux-256color:16 screen-256color:16 screen:8 linux:8 xterm:8; do
  term=${entry%:*}
  E2E_CASE="TERM=$term"
  memoire >"$E2E_DIR/astro/MEMOIRE.SXT"
  start "$E2E_DIR/astro" env "TERM=$term" "$SXT_BIN/colorset"
  wait_for "Esc pour terminer"
  wait_cursor 55 15
  check_palette "$term" "${entry#*:}"
  keys Escape
  expect_eq "$(wait_exit)" 0 "colorset exit code under TERM=$term"
done
E2E_CASE=

# Outside a UTF-8 locale: code page rows 0x80-0x9F as ASCII letters; row
# 0xC0-0xDF with its box pieces drawn in the terminal's line-drawing set
# (tmux shows its letters between shift-out and shift-in); no byte beyond
# ASCII anywhere on the glyph rows.
start "$E2E_DIR" env TERM=tmux-256color LANG=C LC_ALL=C "$SXT_BIN/keyprobe"
wait_for "keyprobe: press keys"
expect_eq "$(row 5)" "CueaaaaceeeiiiAAEaAooouuyOUoLOxf" "row 0x80-0x9F in ASCII"
expect_eq "$(screen_colours | sed -n 7p | sed 's/\x1b\[[0-9;]*m//g')" \
  $'\016mvwtqn\017aA\016mlvwtqn\017odDEEEiIII\016jl00\017|I\0160\017' "row 0xC0-0xDF"
[ -z "$(screen | sed -n 1,8p | LC_ALL=C grep '[^ -~]')" ] || fail "bytes beyond ASCII on the glyph rows"
keys q q
expect_eq "$(wait_exit)" 0 "keyprobe exit code"

# The last screen left in an 8-colour terminal after the end: bright white
# on blue (row 2) as bold white on blue.
start "$E2E_DIR" env TERM=screen "$SXT_BIN/keyprobe"
wait_for "keyprobe: press keys"
keys q q
expect_eq "$(wait_exit)" 0 "keyprobe exit code"
for ((i = 0; i < 100; i++)); do
  [ "$(tmux -L "$E2E_SOCK" display -p -t e2e '#{alternate_on}')" = 0 ] && break
  sleep 0.05
done
line=$(screen_colours | grep -F ' !"#$%&' | head -1)
case "$line" in
  *"${esc}[1m"*"${esc}[44m"* | *"${esc}[44m"*"${esc}[1m"*) ;;
  *) fail "last screen's bright white on blue: $(printf %q "$line")" ;;
esac
echo "terminal colours: ok"
