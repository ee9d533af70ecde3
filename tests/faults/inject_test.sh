#!/usr/bin/env bash
# System calls that fail, and kills, at each step of a save, injected with
# strace. A dry run under strace finds the step's call and its rank among the
# calls of that name; the faulty run injects at that rank, and its own trace
# must show exactly one injected call, the intended one (so that a shifted
# count cannot make the test pass on the wrong call).
#
# The parameter save writes an unnamed new file (O_TMPFILE) in the directory
# of MEMOIRE.SXT, flushes it, names it MEMOIRE.SXT.~sxt-XXXXXXXXXXXXXXXX.tmp (linkat) and
# renames it over the old one, then flushes the directory: every failure
# before the rename leaves the old file and no temporary one; a failure after
# it leaves the new file, complete. A kill can leave the temporary name only
# between linkat and rename; the next save removes it.
source "${SXT_SOURCE:?}/tests/faults/lib.sh" || exit 1
need_tool strace strace
strace -f -qq -o /dev/null true 2>/dev/null || cannot_run "strace cannot trace here (ptrace not permitted)"

prep=$FT_DIR/prep
mkfixture "$prep"
memoire 42 >"$FT_DIR/new.MEMOIRE"
W=$FT_DIR/w
fresh() { rm -rf "$W" && cp -a "$prep" "$W"; }

# dry PROG KEYS [ARGS...]: the whole trace of a run on a fresh fixture.
dry() {
  local prog=$1 keys=$2
  shift 2
  fresh
  WRAP=(strace -f -qq -y -o "$FT_DIR/dry.log")
  run "$W" "$prog" "$keys" "$@"
  WRAP=()
}

# locate SYSCALL REGEX [after|before LINE]: the line of the dry trace that is
# a call of SYSCALL matching REGEX (the first after LINE, or the last before
# it); sets LINE and RANK (its rank among the calls of SYSCALL).
locate() {
  local name=$1 re=$2 where=${3:-after} from=${4:-0}
  local hits
  hits=$(grep -nE "^[0-9]+ +$name\(" "$FT_DIR/dry.log" | grep -E -- "$re" | cut -d: -f1)
  if [ "$where" = after ]; then
    LINE=$(echo "$hits" | awk -v f="$from" '$1 >= f' | head -n 1)
  else
    LINE=$(echo "$hits" | awk -v f="$from" '$1 < f' | tail -n 1)
  fi
  [ -n "$LINE" ] || fail "$CASE: no $name call matching $re in the dry run"
  RANK=$(head -n "$LINE" "$FT_DIR/dry.log" | grep -cE "^[0-9]+ +$name\(")
}

# inject SYSCALL ACTION REGEX PROG KEYS [ARGS...]: runs on a fresh fixture
# with ACTION (error=EIO, retval=20, signal=SIGKILL) at call RANK of SYSCALL,
# and checks that the call hit matches REGEX.
inject() {
  local name=$1 action=$2 re=$3 prog=$4 keys=$5
  shift 5
  fresh
  WRAP=(strace -f -qq -y -o "$FT_DIR/inj.log" -e "trace=$name" -e "inject=$name:$action:when=$RANK")
  run "$W" "$prog" "$keys" "$@"
  WRAP=()
  local hit
  hit=$(grep -E 'INJECTED|\+\+\+ killed' "$FT_DIR/inj.log" | grep -vE '^\s*$' || true)
  if [ "${action#signal=}" != "$action" ]; then
    hit=$(grep -E "^[0-9]+ +$name\(" "$FT_DIR/inj.log" | tail -n 1)
    grep -q 'killed by SIGKILL' "$FT_DIR/inj.log" || fail "$CASE: not killed: $(tail -3 "$FT_DIR/inj.log")"
  else
    expect_eq "$(grep -c INJECTED "$FT_DIR/inj.log")" 1 "injected calls"
    hit=$(grep INJECTED "$FT_DIR/inj.log")
  fi
  echo "$hit" | grep -qE -- "$re" || fail "$CASE: injected into the wrong call: $hit"
}

strays() { ls -A "$W" | grep -cE '\.~sxt-[0-9a-f]{16}\.tmp$' || true; }

# --- the final save of MEMOIRE.SXT, step by step
keys='042\e'
# The unnamed new file, as strace -y shows its descriptor.
NEWFD='</[^>]*/w/#[0-9]+>\(deleted\)'
dry colorset "$keys"
locate openat 'O_TMPFILE'
tmpOpen=$LINE
# step | call | regex | where | error | exit code | file left (old/new)
# The save looks at the old file through the descriptor that holds its lock
# since the start-up (opened for writing there: that open is its write test;
# when it fails the file is held shared, and the save opens it for writing
# itself).
while IFS='|' read -r step name re where err want left; do
  case_ "final save: $step fails with $err"
  locate "$name" "$re" "$where" "$tmpOpen"
  inject "$name" "error=$err" "$re" colorset "$keys"
  expect_eq "$CODE" "$want" "exit code"
  if [ "$want" = 5 ]; then screen_has "Le fichier MEMOIRE.SXT n'est pas accessible"; fi
  if [ "$want" = 101 ]; then screen_has "Runtime error 101 at "; fi
  if [ "$left" = old ]; then same_file "$W/MEMOIRE.SXT" "$prep/MEMOIRE.SXT"; fi
  if [ "$left" = new ]; then same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"; fi
  entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"
done <<STEPS
stat of the old file|newfstatat|MEMOIRE\.SXT>, ""|before|EIO|5|old
write test of the old file (its open for writing at the start: the save then opens it itself)|openat|"MEMOIRE\.SXT", O_RDWR|before|EIO|0|new
creation of the new file|openat|O_TMPFILE|after|EIO|5|old
creation of the new file (no room for one: rewritten in place)|openat|O_TMPFILE|after|ENOSPC|0|new
mode of the new file|fchmod|$NEWFD|after|EIO|101|old
reservation of the new file's space|fallocate|$NEWFD|after|ENOSPC|101|old
write of the new file|pwrite64|$NEWFD|after|EIO|101|old
write of the new file|pwrite64|$NEWFD|after|ENOSPC|101|old
fsync of the new file|fsync|$NEWFD|after|EIO|101|old
naming of the new file|linkat|MEMOIRE\.SXT\.~sxt-|after|EIO|101|old
rename over the old file|rename|"MEMOIRE\.SXT\.~sxt-|after|EIO|101|old
opening of the directory|openat|O_DIRECTORY|after|EIO|101|new
fsync of the directory|fsync|\([0-9]+</[^>]*/w>\)|after|EIO|101|new
STEPS

# --- a kill at each step: the old file or the new one, complete; a
# temporary name is left only by a kill at the rename, and is gone after the
# next save
while IFS='|' read -r step name re where left tmp; do
  case_ "final save: killed at the $step, then a normal run"
  locate "$name" "$re" "$where" "$tmpOpen"
  inject "$name" "signal=SIGKILL" "$re" colorset "$keys"
  expect_eq "$CODE" 137 "exit code"
  if [ "$left" = old ]; then same_file "$W/MEMOIRE.SXT" "$prep/MEMOIRE.SXT"; fi
  if [ "$left" = new ]; then same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"; fi
  expect_eq "$(strays)" "$tmp" "temporary files left"
  run "$W" colorset "$keys"
  expect_eq "$CODE" 0 "exit code of the next run"
  same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
  entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"
done <<STEPS
creation of the new file|openat|O_TMPFILE|after|old|0
write of the new file|pwrite64|$NEWFD|after|old|0
fsync of the new file|fsync|$NEWFD|after|old|0
naming of the new file|linkat|MEMOIRE\.SXT\.~sxt-|after|old|0
rename|rename|"MEMOIRE\.SXT\.~sxt-|after|old|1
fsync of the directory|fsync|\([0-9]+</[^>]*/w>\)|after|new|0
STEPS

# --- a file system without O_TMPFILE: the new file is made under its
# temporary name; a kill leaves it there, and the next save removes it
case_ "final save without O_TMPFILE"
locate openat 'O_TMPFILE'
inject openat error=EOPNOTSUPP 'O_TMPFILE' colorset "$keys"
expect_eq "$CODE" 0 "exit code"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
grep -qE 'openat\(.*MEMOIRE\.SXT\.~sxt-.*O_CREAT\|O_EXCL' "$FT_DIR/inj.log" ||
  fail "$CASE: no named new file was made: $(grep openat "$FT_DIR/inj.log")"
entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"

case_ "final save where the descriptor cannot be linked itself: linked through /proc"
locate linkat 'AT_EMPTY_PATH' after "$tmpOpen"
inject linkat error=ENOENT 'AT_EMPTY_PATH' colorset "$keys"
expect_eq "$CODE" 0 "exit code"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
grep -qE 'linkat\(AT_FDCWD[^,]*, "/proc/self/fd/[0-9]+", .*MEMOIRE\.SXT\.~sxt-.*AT_SYMLINK_FOLLOW\) = 0' \
  "$FT_DIR/inj.log" || fail "$CASE: no link through /proc: $(grep linkat "$FT_DIR/inj.log")"
entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"

case_ "leftovers of killed saves go when their files are opened; a user's files of a like name stay"
fresh
for f in MEMOIRE.SXT DROITES.SXT STARS.SXT; do printf 'stale' >"$W/$f.~sxt-0123456789abcdef.tmp"; done
printf 'mine' >"$W/MEMOIRE.SXT.tmp-251224"
printf 'mine' >"$W/STARS.SXT.tmp-backup"
printf 'mine' >"$W/MEMOIRE.SXT.~sxt-0123456789ABCDEF.tmp"
run "$W" colorset "$keys"
expect_eq "$CODE" 0 "exit code"
entries_are "$W" "DROITES.SXT MEMOIRE.SXT MEMOIRE.SXT.tmp-251224 MEMOIRE.SXT.~sxt-0123456789ABCDEF.tmp STARS.SXT STARS.SXT.tmp-backup"

# --- creating DROITES.SXT goes the same way
rm "$prep/DROITES.SXT"
dry colorset '\e'
locate openat 'O_TMPFILE'
tmpOpen=$LINE
for err in EIO ENOSPC; do
  case_ "creating DROITES.SXT: the write fails with $err"
  locate pwrite64 "$NEWFD" after "$tmpOpen"
  inject pwrite64 "error=$err" "$NEWFD" colorset '\e'
  expect_eq "$CODE" 101 "exit code"
  screen_has "Runtime error 101 at "
  same_file "$W/MEMOIRE.SXT" "$prep/MEMOIRE.SXT"
  entries_are "$W" "MEMOIRE.SXT STARS.SXT"
done
# A new file gets its own name straight away (linkat): no temporary name.
case_ "creating DROITES.SXT: killed at the naming of the new file, then a normal run"
locate linkat '"DROITES\.SXT",' after "$tmpOpen"
inject linkat signal=SIGKILL '"DROITES\.SXT",' colorset '\e'
expect_eq "$CODE" 137 "exit code"
expect_eq "$(strays)" 0 "temporary files left"
entries_are "$W" "MEMOIRE.SXT STARS.SXT"
grep -q 'rename(' "$FT_DIR/dry.log" && grep 'rename(' "$FT_DIR/dry.log" | grep -q DROITES &&
  fail "$CASE: the creation renamed a temporary file"
run "$W" colorset '\e'
expect_eq "$CODE" 0 "exit code of the next run"
lines_file >"$FT_DIR/new.DROITES"
same_file "$W/DROITES.SXT" "$FT_DIR/new.DROITES"
entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"
lines_file >"$prep/DROITES.SXT"

# --- reads that fail
case_ "reading MEMOIRE.SXT fails"
dry colorset '\e'
locate pread64 'MEMOIRE\.SXT>'
inject pread64 error=EIO 'MEMOIRE\.SXT>' colorset '\e'
expect_eq "$CODE" 100 "exit code"
screen_has "Runtime error 100 at "
for f in DROITES.SXT MEMOIRE.SXT STARS.SXT; do same_file "$W/$f" "$prep/$f"; done
entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"

case_ "reading the catalogue for the listing fails"
dry staredit '\e'
locate pread64 'STARS\.SXT>'
inject pread64 error=EIO 'STARS\.SXT>' staredit '\e'
expect_eq "$CODE" 100 "exit code"
screen_has "Runtime error 100 at "
same_file "$W/STARS.SXT" "$prep/STARS.SXT"

# --- record writes of staredit: in place (record 5) and appended (record 61)
while IFS='|' read -r what keys action; do
  case_ "staredit: $what, the record write gets $action"
  dry staredit "$keys"
  locate pwrite64 'STARS\.SXT>'
  inject pwrite64 "$action" 'STARS\.SXT>' staredit "$keys"
  expect_eq "$CODE" 101 "exit code"
  screen_has "Runtime error 101 at "
  same_file "$W/STARS.SXT" "$prep/STARS.SXT"
  entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"
done <<'EOF'
record 5 rewritten|05X\r\r\r\r\r\e|error=EIO
record 61 appended|61\r\r\r\r\r\e|error=EIO
record 61 appended|61\r\r\r\r\r\e|error=ENOSPC
record 61 appended|61\r\r\r\r\r\e|error=EFBIG
EOF
# A short count is not the end: the rest of the record goes at its own
# offset (strace's short count writes nothing, so only the calls are checked).
case_ "staredit: record 61 appended, the record write comes back short (20 of 41 bytes)"
dry staredit '61\r\r\r\r\r\e'
locate pwrite64 'STARS\.SXT>'
inject pwrite64 retval=20 'STARS\.SXT>' staredit '61\r\r\r\r\r\e'
expect_eq "$CODE" 0 "exit code"
grep -qE 'pwrite64\([0-9]+</[^>]*STARS\.SXT>, ".*"(\.\.\.)?, 21, 2521\) = 21' "$FT_DIR/inj.log" ||
  fail "$CASE: no write of the last 21 bytes at offset 2521: $(grep pwrite64 "$FT_DIR/inj.log")"
expect_eq "$(size_of "$W/STARS.SXT")" $((62 * 41)) "catalogue size"
done_
