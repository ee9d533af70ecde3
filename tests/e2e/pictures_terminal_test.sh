#!/usr/bin/env bash
# The text pictures at a terminal: the chart fills 24 lines of 80 columns
# with its half blocks and line drawing, in colour at a terminal, without
# colour under NO_COLOR, and the same picture as off a terminal.
source "$SXT_SOURCE/tests/e2e/lib.sh"

cp "$SXT_DATA/STARS.SXT" "$E2E_DIR/STARS.SXT"
sheet=$SXT_SOURCE/tests/pictures/fixtures/six_stars.sights

check_picture() {
  E2E_CASE="$*"
  start "$E2E_DIR" "$SXT_BIN/$1" "${@:2}"
  expect_eq "$(wait_exit)" 0 "exit code"
  grep -q $'\e\[3[1-7]m' <<<"$(screen_colours)" || fail "no colour at a terminal"
  # The screen shows what the program writes off a terminal.
  local want
  want=$(cd "$E2E_DIR" && LANG=C.UTF-8 LC_ALL=C.UTF-8 "$SXT_BIN/$1" "${@:2}" | sed 's/ *$//')
  expect_eq "$(screen | head -24 | sed 's/ *$//')" "$want" "the picture on the screen"
  grep -q $'\e' <<<"$want" && fail "colour off a terminal"

  start "$E2E_DIR" env NO_COLOR=1 "$SXT_BIN/$1" "${@:2}"
  expect_eq "$(wait_exit)" 0 "exit code under NO_COLOR"
  grep -q $'\e\[3[1-7]m' <<<"$(screen_colours)" && fail "colour under NO_COLOR"
  E2E_CASE=
}

check_picture starcat chart --date 2026-12-25 --tolerance 20
check_picture sights reduce "$sheet" --chart --catalogue STARS.SXT
check_picture sights plan --position "47.5 -5.2" --date 2026-12-26 --at 07:10 --chart \
  --catalogue STARS.SXT
echo "ok"
