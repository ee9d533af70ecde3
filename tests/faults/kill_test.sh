#!/usr/bin/env bash
# Crash safety: SIGKILL at a random moment, again and again.
#   staredit rewrites three records and appends two from a key script;
#   afterwards the catalogue holds only whole records, each the old or the
#   new one, and the writes that took effect are a prefix of the script's.
#   colorset saves MEMOIRE.SXT (a plain file, then one with a second name,
#   rewritten in place) and creates DROITES.SXT; afterwards the file is the
#   old one (or none) or the new one, complete. A kill between the naming of
#   the new file and its rename can leave its temporary name; those are
#   counted, and the next normal run must leave none.
# SXT_KILL_RUNS runs of each program (100 by default, 30 in a sanitizer build).
source "${SXT_SOURCE:?}/tests/faults/lib.sh" || exit 1

default_runs=100
[ "${SXT_SANITIZED:-0}" = 1 ] && default_runs=30
runs=${SXT_KILL_RUNS:-$default_runs}

# ms_now: milliseconds of a monotonic-enough clock.
ms_now() { date +%s%3N; }

# killed_run DIR PROG KEYFILE MS: starts PROG in DIR on the keys, kills it
# MS milliseconds later (unless it has ended); sets STATUS.
killed_run() {
  local dir=$1 prog=$2 keyfile=$3 ms=$4 pid
  (cd "$dir" && exec "$SXT_BIN/$prog" <"$keyfile" >/dev/null 2>&1) &
  pid=$!
  sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
  kill -9 "$pid" 2>/dev/null || true
  STATUS=0
  wait "$pid" 2>/dev/null || STATUS=$?
}

# reference DIR PROG KEYFILE: a run to its end; sets SPAN (ms) and checks exit 0.
reference() {
  local t0
  t0=$(ms_now)
  (cd "$1" && "$SXT_BIN/$2" <"$3" >/dev/null 2>&1) || fail "$CASE: reference run failed"
  SPAN=$(($(ms_now) - t0))
}

record() { dd if="$1" bs=41 skip="$2" count=1 2>/dev/null; }

# --- staredit
case_ "staredit killed at random while it rewrites records 3, 50, 60 and appends 61, 62 ($runs runs)"
prep=$FT_DIR/prep
mkdir -p "$prep"
cp "$SXT_DATA/STARS.SXT" "$prep/STARS.SXT"
order="3 50 60 61 62"
keys=$FT_DIR/keys.staredit
{
  for n in $order; do printf '%02d' "$n"; printf 'Z\r-\r\r\r\r'; done
  printf '00\e'  # record 0, then Esc in its name field: no beep at the end
} >"$keys"
rm -rf "$FT_DIR/ref" && cp -a "$prep" "$FT_DIR/ref"
reference "$FT_DIR/ref" staredit "$keys"
old=$prep/STARS.SXT
new=$FT_DIR/ref/STARS.SXT
expect_eq "$(size_of "$new")" $((63 * 41)) "size after the reference run"
for n in 3 50 60; do
  [ "$(record "$old" "$n" | od -An -tx1)" != "$(record "$new" "$n" | od -An -tx1)" ] ||
    fail "$CASE: the script leaves record $n as it was"
done
# The file after the first k writes of the script, k = 0 to 5: the old file
# with the new records in place, or appended.
set -- $order
for ((k = 0; k <= $#; k++)); do
  cp "$old" "$FT_DIR/after.$k"
  for ((j = 1; j <= k; j++)); do
    n=${!j}
    record "$new" "$n" | dd of="$FT_DIR/after.$k" bs=41 seek="$n" conv=notrunc 2>/dev/null
  done
done
same_file "$FT_DIR/after.$#" "$new"
declare -A done_count=()
killedCount=0
for ((i = 1; i <= runs; i++)); do
  rm -rf "$FT_DIR/w" && cp -a "$prep" "$FT_DIR/w"
  ms=$((RANDOM % (SPAN + SPAN / 10 + 1)))
  killed_run "$FT_DIR/w" staredit "$keys" "$ms"
  [ "$STATUS" = 0 ] || [ "$STATUS" = 137 ] || fail "$CASE: run $i ended with $STATUS"
  [ "$STATUS" = 137 ] && killedCount=$((killedCount + 1))
  f=$FT_DIR/w/STARS.SXT
  writes=
  for ((k = 0; k <= $#; k++)); do
    if cmp -s "$f" "$FT_DIR/after.$k"; then writes=$k; break; fi
  done
  if [ -z "$writes" ]; then
    size=$(size_of "$f")
    fail "$CASE: run $i (kill at $ms ms): a catalogue of $size bytes that is not the old file" \
      "with the first writes of the script applied; kept as $f"
  fi
  done_count[$writes]=$((${done_count[$writes]:-0} + 1))
  entries_are "$FT_DIR/w" "STARS.SXT"
done
summary=""
for w in 0 1 2 3 4 5; do summary+=" $w:${done_count[$w]:-0}"; done
echo "staredit: $runs runs (reference run $SPAN ms), $killedCount killed; runs by writes done:$summary"

# --- colorset
# kill_loop LABEL PREP KEYS WANT NEWFILE [LINKED]: runs colorset in a copy of
# PREP, killed at a random moment of the run's second half (the final save
# comes last; with EARLY=1, of the whole run), and checks the file WANT: the old one (or none, when PREP has none)
# or NEWFILE, complete. A temporary name that a kill leaves is counted; a
# normal run afterwards must leave the new file and nothing else. LINKED:
# WANT has a second name outside the directory (a hard link), which must stay
# the same file.
kill_loop() {
  local label=$1 prep=$2 keys=$3 want=$4 newfile=$5 linked=${6:-}
  local entries
  entries=$( (ls -A "$prep"; [ -e "$prep/$want" ] || echo "$want") | sort | tr '\n' ' ' | sed 's/ $//')
  rm -rf "$FT_DIR/ref" && cp -a "$prep" "$FT_DIR/ref"
  reference "$FT_DIR/ref" colorset "$keys"
  same_file "$FT_DIR/ref/$want" "$newfile"
  local oldCount=0 newCount=0 strayCount=0 killedCount=0 i ms m
  for ((i = 1; i <= runs; i++)); do
    rm -rf "$FT_DIR/w" "$FT_DIR/other" && cp -a "$prep" "$FT_DIR/w"
    if [ -n "$linked" ]; then mkdir "$FT_DIR/other" && ln "$FT_DIR/w/$want" "$FT_DIR/other/$want"; fi
    if [ "${EARLY:-0}" = 1 ]; then
      ms=$((RANDOM % (SPAN + SPAN / 10 + 1)))
    else
      ms=$((SPAN / 2 + RANDOM % (SPAN / 2 + SPAN / 10 + 2)))
    fi
    killed_run "$FT_DIR/w" colorset "$keys" "$ms"
    [ "$STATUS" = 0 ] || [ "$STATUS" = 137 ] || fail "$CASE: run $i ended with $STATUS"
    [ "$STATUS" = 137 ] && killedCount=$((killedCount + 1))
    m=$FT_DIR/w/$want
    if [ ! -e "$prep/$want" ] && [ ! -e "$m" ]; then
      oldCount=$((oldCount + 1))
    elif [ -e "$prep/$want" ] && cmp -s "$m" "$prep/$want"; then
      oldCount=$((oldCount + 1))
    elif cmp -s "$m" "$newfile"; then
      newCount=$((newCount + 1))
    else
      fail "$CASE: run $i (kill at $ms ms): $want is neither the old file nor the new one"
    fi
    if [ -n "$linked" ]; then
      expect_eq "$(stat -c %i "$FT_DIR/other/$want")" "$(stat -c %i "$m")" "inode of the second name"
    fi
    same_file "$FT_DIR/w/STARS.SXT" "$prep/STARS.SXT"
    strayCount=$((strayCount + $(ls -A "$FT_DIR/w" | grep -cE '\.~sxt-[0-9a-f]{16}\.tmp$' || true)))
    # Whatever the moment of the kill, a normal run leaves no temporary file.
    (cd "$FT_DIR/w" && "$SXT_BIN/colorset" <"$keys" >/dev/null 2>&1) ||
      fail "$CASE: run $i (kill at $ms ms): the next run failed"
    same_file "$m" "$newfile"
    entries_are "$FT_DIR/w" "$entries"
  done
  echo "colorset, $label: $runs runs (reference run $SPAN ms), $killedCount killed; old $oldCount, new $newCount; temporary files left by the kills $strayCount, after the next run 0"
}

keys=$FT_DIR/keys.colorset
printf '04\r\e' >"$keys"  # " 23" becomes "043"; Enter moves on, Esc ends: no beep
memoire 43 >"$FT_DIR/new.MEMOIRE"

case_ "colorset killed at random around its final save ($runs runs)"
rm -rf "$prep" && mkfixture "$prep"
kill_loop "final save" "$prep" "$keys" MEMOIRE.SXT "$FT_DIR/new.MEMOIRE"

case_ "colorset killed at random around its final save over a hard-linked MEMOIRE.SXT ($runs runs)"
kill_loop "final save in place (hard link)" "$prep" "$keys" MEMOIRE.SXT "$FT_DIR/new.MEMOIRE" linked

case_ "colorset killed at random while it creates DROITES.SXT ($runs runs)"
rm "$prep/DROITES.SXT"
lines_file >"$FT_DIR/new.DROITES"
EARLY=1 kill_loop "creation of DROITES.SXT" "$prep" "$keys" DROITES.SXT "$FT_DIR/new.DROITES"
done_
