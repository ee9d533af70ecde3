# Shared by the end-to-end, headless and fault scripts: a scratch directory
# kept when a check failed, fail, headless runs of the built programs, and
# the fixture files. Source it; SXT_BIN, SXT_DATA and SXT_SOURCE come from
# ctest. A script may define on_fail (more to show when a check fails) and
# on_exit (more to undo at the end).
set -u

SXT_TMP=$(mktemp -d "${TMPDIR:-/tmp}/sxt-test.XXXXXX")
SXT_FAILED=0

sxt_cleanup() {
  if declare -F on_exit >/dev/null; then on_exit; fi
  if [ "$SXT_FAILED" = 0 ]; then rm -rf "$SXT_TMP"; else echo "fixtures kept in $SXT_TMP" >&2; fi
}
trap sxt_cleanup EXIT

fail() {
  SXT_FAILED=1
  echo "FAIL: $*" >&2
  if declare -F on_fail >/dev/null; then on_fail; fi
  exit 1
}

# run DIR PROG KEYS [ARGS...]: runs the program in DIR without a terminal,
# KEYS (printf escapes) on stdin, under the command words of the array WRAP
# when it is set (strace, capsh). The last screen goes to $OUT, standard
# error to $ERR, the exit code to $CODE. timeout ends a run after 20 s and
# kills it 5 s later if it has not ended then (a program blocked in a system
# call with the signal blocked): a run that lasted that long hung.
WRAP=()
run() {
  local dir=$1 prog=$2 keys=$3
  shift 3
  OUT="$SXT_TMP/screen.txt"
  ERR="$SXT_TMP/stderr.txt"
  CODE=0
  STARTED=$SECONDS
  # shellcheck disable=SC2059
  (cd "$dir" && printf "$keys" | timeout -k 5 20 "${WRAP[@]}" "$SXT_BIN/$prog" "$@") >"$OUT" \
    2>"$ERR" || CODE=$?
  hung "$prog"
}
hung() {
  [ $((SECONDS - STARTED)) -lt 20 ] || fail "${CASE:-$1}: $1 did not end within 20 s (status $CODE)"
}

# memoire NORMAL TITLE FOCUS: a complete MEMOIRE.SXT with these three
# colours (23, 31, 48 by default), and reals, day numbers and a star number
# that a save must bring back unchanged.
memoire() {
  local i
  printf '1\r\n0\r\n0\r\n%s\r\n%s\r\n%s\r\n' "${1:-23}" "${2:-31}" "${3:-48}"
  for i in $(seq 1 19); do
    if [ "$i" = 3 ]; then printf ' 2.5000000000E+00\r\n'; else printf ' 1.2500000000E-03\r\n'; fi
  done
  printf '730563\r\n730564\r\n730565\r\n-7\r\n730566\r\n12\r\n-9.8765432101E+20\r\nFIN***\r\n'
}
