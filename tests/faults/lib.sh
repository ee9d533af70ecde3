# Helpers for the fault tests: fixtures, headless runs of the built programs
# (keys on stdin, the last screen on stdout), checks of the files they leave.
# Source it; SXT_BIN, SXT_DATA and SXT_SOURCE come from ctest.
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"

FT_DIR=$SXT_TMP
FT_CASES=0
# The sanitizers' leak check cannot run under ptrace (strace); everything
# else they check stays on.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# A fault that cannot be made here: a skip (exit 77) on a developer's
# machine, a failure under CI, so that CI never passes without the test.
cannot_run() {
  if [ "${CI:-}" = true ]; then
    SXT_FAILED=1
    echo "FAIL (CI): cannot run: $*" >&2
    exit 1
  fi
  echo "SKIP: $*" >&2
  exit 77
}

need_root() {
  [ "$(id -u)" = 0 ] || cannot_run "needs root (mount namespaces, capabilities)"
  unshare -m true 2>/dev/null || cannot_run "unshare -m is not permitted here"
}

need_tool() {
  command -v "$1" >/dev/null 2>&1 || cannot_run "$1 is not installed (package $2)"
}

# Every case names itself; the count is printed at the end.
case_() {
  FT_CASES=$((FT_CASES + 1))
  CASE="$*"
  echo "-- $CASE"
}

done_() { echo "ok: $FT_CASES cases"; }

expect_eq() { [ "$1" = "$2" ] || fail "$CASE: ${3:-values differ}: got [$1], want [$2]"; }

# As a root without the capabilities that override file permissions.
UNPRIVILEGED=(capsh --drop=cap_dac_override,cap_dac_read_search -- -c 'exec "$0" "$@"')

# run_mounted MODE SIZE PREP PROG KEYS [ARGS...]: in a private mount
# namespace, a tmpfs of SIZE gets a copy of the directory PREP as its
# directory d; MODE "full" then fills the rest of the tmpfs, "ro" remounts it
# read-only, "plain" leaves it. The program runs in d as run() does; d is
# copied out to $AFTER afterwards (the mount vanishes with the namespace),
# and $FREE is what the file system had left before the run, in bytes.
# MOUNT_WRAP, when set, holds the words put in front of the program (strace).
MOUNT_WRAP=
run_mounted() {
  local mode=$1 size=$2 prep=$3 prog=$4 keys=$5
  shift 5
  OUT="$FT_DIR/screen.txt"
  AFTER="$FT_DIR/after"
  rm -rf "$AFTER"
  mkdir -p "$FT_DIR/mnt"
  STARTED=$SECONDS
  FT_MOUNT_WRAP=$MOUNT_WRAP unshare -m bash -c '
    set -u
    mnt=$1 mode=$2 size=$3 prep=$4 prog=$5 keys=$6 out=$7 after=$8
    shift 8
    mount -t tmpfs -o "size=$size" tmpfs "$mnt" || exit 90
    mkdir "$mnt/d" && cp -a "$prep/." "$mnt/d/" || exit 91
    if [ "$mode" = full ]; then dd if=/dev/zero of="$mnt/fill" bs=4096 2>/dev/null; fi
    if [ "$mode" = ro ]; then mount -o remount,ro "$mnt" || exit 92; fi
    echo $(( $(stat -f -c "%a * %S" "$mnt") )) >"$out.free"
    code=0
    (cd "$mnt/d" && printf "$keys" | timeout -k 5 20 ${FT_MOUNT_WRAP:-} "$SXT_BIN/$prog" "$@") >"$out" 2>"$out.err" ||
      code=$?
    echo "$code" >"$out.code"
    cp -a "$mnt/d" "$after"
  ' sh "$FT_DIR/mnt" "$mode" "$size" "$prep" "$prog" "$keys" "$OUT" "$AFTER" "$@" ||
    fail "$CASE: the tmpfs could not be set up (status $?)"
  CODE=$(cat "$OUT.code")
  FREE=$(cat "$OUT.free")
  hung "$prog"
}

# The screen that the last run left holds TEXT (a text written at the cursor
# may wrap at column 80 into the next row).
screen_has() {
  grep -qF -- "$1" "$OUT" || tr -d '\n' <"$OUT" | grep -qF -- "$1" ||
    fail "$CASE: screen lacks [$1]: $(cat "$OUT")"
}
screen_lacks() { ! grep -qF -- "$1" "$OUT" || fail "$CASE: screen shows [$1]"; }

# The file holds exactly the bytes of the reference file.
same_file() { cmp -s "$1" "$2" || fail "$CASE: $1 differs from $2"; }

# DIR holds exactly these entries (names sorted, space-separated): no stray
# temporary file, nothing created that should not be.
entries_are() {
  local got
  got=$(ls -A "$1" | sort | tr '\n' ' ' | sed 's/ $//')
  expect_eq "$got" "$2" "entries of $1"
}

# mkfixture DIR: a usable catalogue (61 records, record 60 "Sadr"), a
# complete MEMOIRE.SXT and a DROITES.SXT as colorset leaves them.
mkfixture() {
  mkdir -p "$1"
  cp "$SXT_DATA/STARS.SXT" "$1/STARS.SXT"
  memoire >"$1/MEMOIRE.SXT"
  lines_file >"$1/DROITES.SXT"
}

# A complete MEMOIRE.SXT in the form colorset writes, with NormalAttr $1.
memoire() {
  local z=' 0.0000000000E+00\r\n' i
  printf '0\r\n0\r\n0\r\n%s\r\n31\r\n48\r\n' "${1:-23}"
  for i in $(seq 1 19); do if [ "$i" = 3 ]; then printf ' 2.5000000000E+00\r\n'; else printf "$z"; fi; done
  for i in 1 2 3 4 5; do printf '730563\r\n'; done
  printf "60\r\n$z"
  printf 'FIN***\r\n'
}

# A lines file of N records (header included, 2 by default), as created new.
lines_file() {
  local n=${1:-2} i
  local rec
  rec=$(printf '\\x00\\x00\\x00\\x%02x\\x00\\x00\\x00\\x00Nd' "$n"; for i in $(seq 1 56); do printf '\\xcd'; done)
  for i in $(seq 1 "$n"); do printf "$rec"; done
}

# catalogue N: the first N records of the sample catalogue, repeated as needed.
catalogue() {
  local n=$1 have=61
  local out=$FT_DIR/cat.$$
  : >"$out"
  while [ "$n" -gt 0 ]; do
    local take=$((n < have ? n : have))
    head -c $((take * 41)) "$SXT_DATA/STARS.SXT" >>"$out"
    n=$((n - take))
  done
  cat "$out"
  rm -f "$out"
}

size_of() { stat -c %s "$1"; }
