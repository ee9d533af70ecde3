#!/usr/bin/env bash
# The fuzz targets' harness: a corpus named relative to the working directory
# is replayed whole by the targets that use files, and a scratch directory
# left by a killed run is removed by the next one. FUZZ_BIN: the directory of
# the replay builds of the targets; SXT_SOURCE: the source tree.
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "${SXT_SOURCE:?}" || fail "no source tree"
for t in params lines catalogue; do
  out=$("${FUZZ_BIN:?}/${t}_fuzz" "tests/fuzz/corpus/$t" 2>&1) || fail "$t: $out"
  n=$(find "tests/fuzz/corpus/$t" -maxdepth 1 -type f | wc -l)
  [ "$out" = "replayed $n inputs" ] || fail "$t with a relative corpus path: [$out], want $n inputs"
  echo "$t: $out from a relative path"
done

# A process that has ended leaves a pid that no process holds (for now).
base=/dev/shm
[ -w "$base" ] || base=/tmp
true &
dead=$!
wait "$dead"
kill -0 "$dead" 2>/dev/null && fail "pid $dead still in use"
mkdir -p "$base/sxt-fuzz-$dead/sub" && echo x >"$base/sxt-fuzz-$dead/sub/MEMOIRE.SXT"
"$FUZZ_BIN/params_fuzz" "tests/fuzz/corpus/params" >/dev/null 2>&1 || fail "params replay failed"
[ ! -e "$base/sxt-fuzz-$dead" ] || fail "the scratch directory of ended process $dead is still there"
ls "$base" | grep -q "^sxt-fuzz-$$\$" && fail "a scratch directory of this shell?"
echo "ok: scratch directory of an ended run removed"
