#!/usr/bin/env bash
# Files shared between programs, and files of every kind a user has:
# - locks: staredit editing while starcat update runs, two colorsets at once,
#   starcat --wait;
# - in-place changes through the rollback journal: a hard-linked catalogue
#   killed at each system call of the rewrite, then at random; a directory
#   where no journal can be made (refused, or --in-place); a single-file
#   bind mount (rename gives EBUSY); appends where fallocate is unsupported;
# - extended attributes and ACLs kept by a save;
# - a failed stat, files that are not stored files, links that lead nowhere
#   or to themselves.
source "${SXT_SOURCE:?}/tests/faults/lib.sh" || exit 1
need_root
need_tool strace strace
need_tool capsh libcap2-bin
need_tool setfacl acl

sample=$SXT_DATA/STARS.SXT
prep=$FT_DIR/prep
mkfixture "$prep"
W=$FT_DIR/w
fresh() { rm -rf "$W" && cp -a "$prep" "$W"; }

# starcat_in DIR ARGS...: starcat run in DIR; sets CODE, $OUT and $ERR.
starcat_in() {
  local dir=$1
  shift
  OUT=$FT_DIR/out ERR=$FT_DIR/err CODE=0
  (cd "$dir" && timeout -k 5 20 "${WRAP[@]}" "$SXT_BIN/starcat" "$@") >"$OUT" 2>"$ERR" || CODE=$?
}
err_has() { grep -qF -- "$1" "$ERR" || fail "$CASE: stderr lacks [$1]: $(cat "$ERR")"; }

# start_in DIR PROG: starts PROG in DIR in the background, its keys coming
# from the pipe $FT_DIR/keys (kept open on descriptor 7); PID set.
start_in() {
  local dir=$1 prog=$2
  rm -f "$FT_DIR/keys" && mkfifo "$FT_DIR/keys"
  (cd "$dir" && exec "$SXT_BIN/$prog" <"$FT_DIR/keys" >"$FT_DIR/bg.screen" 2>&1) &
  PID=$!
  exec 7>"$FT_DIR/keys"
  sleep 0.5
}
# finish KEYS: sends the last keys to the background program, waits for it.
finish() {
  printf "$1" >&7
  exec 7>&-
  BGCODE=0
  wait "$PID" || BGCODE=$?
}

# The catalogue after update at a fixed date, from a plain run.
mkdir -p "$FT_DIR/ref" && cp "$sample" "$FT_DIR/ref/STARS.SXT"
starcat_in "$FT_DIR/ref" update --date 2031-03-01
expect_eq "$CODE" 0 "reference update"
cp "$FT_DIR/ref/STARS.SXT" "$FT_DIR/new.STARS"
cmp -s "$sample" "$FT_DIR/new.STARS" && fail "the update changes nothing: no test"

# --- locks
case_ "starcat update while staredit edits the catalogue: refused, the edit kept"
fresh
start_in "$W" staredit
starcat_in "$W" update --date 2031-03-01
expect_eq "$CODE" 2 "exit code of update"
err_has "STARS.SXT : fichier utilisé par un autre programme"
finish '05Xyz\r\r\r\r\r\e'
expect_eq "$BGCODE" 0 "exit code of staredit"
# Record 5's name is now "Xyz" in the file that has the name.
expect_eq "$(dd if="$W/STARS.SXT" bs=1 skip=$((5 * 41 + 1)) count=3 2>/dev/null)" Xyz "record 5"
expect_eq "$(size_of "$W/STARS.SXT")" $((61 * 41)) "catalogue size"

case_ "a second colorset while one runs: MEMOIRE.SXT in use, nothing changed"
fresh
start_in "$W" colorset
run "$W" colorset '099\e'
expect_eq "$CODE" 0 "exit code of the second"
screen_has "Le fichier MEMOIRE.SXT est utilis"
screen_has "par un autre programme"
screen_has "  Programme interrompu"
same_file "$W/MEMOIRE.SXT" "$prep/MEMOIRE.SXT"
finish '042\e'
expect_eq "$BGCODE" 0 "exit code of the first"
memoire 42 >"$FT_DIR/new.MEMOIRE"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"

# hold_lock FILE SECONDS: another program holds FILE's exclusive lock for
# that long (python's fcntl, an open file description lock as ours).
hold_lock() {
  /usr/bin/python3 - "$1" "$2" <<'PY' &
import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, 0, 0, 0, 0))
open(sys.argv[1] + ".held", "w").close()
time.sleep(float(sys.argv[2]))
PY
  HOLDER=$!
  while [ ! -e "$1.held" ]; do sleep 0.05; done
  rm -f "$1.held"
}

case_ "starcat list, update and import while another program holds the catalogue; update --wait waits"
fresh
hold_lock "$W/STARS.SXT" 1.5
starcat_in "$W" list
expect_eq "$CODE" 2 "exit code of list"
err_has "STARS.SXT : fichier utilisé par un autre programme ; rien n'est modifié (--wait"
"$SXT_BIN/starcat" export "$sample" >"$FT_DIR/sample.csv"
starcat_in "$W" import "$FT_DIR/sample.csv"
expect_eq "$CODE" 2 "exit code of import"
same_file "$W/STARS.SXT" "$sample"
t0=$(date +%s%N)
starcat_in "$W" update --wait --date 2031-03-01
t1=$(date +%s%N)
expect_eq "$CODE" 0 "exit code of update --wait"
[ $(((t1 - t0) / 1000000)) -ge 500 ] || fail "$CASE: update --wait did not wait"
same_file "$W/STARS.SXT" "$FT_DIR/new.STARS"
wait "$HOLDER"

runs=${SXT_KILL_RUNS:-100}
case_ "two starcat update --wait loops and a list loop at once, $runs runs each: none fails"
fresh
for k in 1 2 3; do
  (
    cd "$W" || exit 1
    for i in $(seq 1 "$runs"); do
      if [ "$k" = 3 ]; then
        "$SXT_BIN/starcat" list --wait >/dev/null || echo "list $i: $?"
      else
        "$SXT_BIN/starcat" update --wait --date "20$((30 + (i + k) % 50))-01-01" >/dev/null ||
          echo "update $k.$i: $?"
      fi
    done
  ) >"$FT_DIR/loop$k.out" 2>&1 &
done
wait
failed=$(cat "$FT_DIR"/loop?.out)
[ -z "$failed" ] || fail "$CASE: $(echo "$failed" | head -5)"
entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"
expect_eq "$(size_of "$W/STARS.SXT")" $((61 * 41)) "catalogue size"

# --- in place through the journal
# A catalogue with a second name outside its directory: it stays one file.
linked() {
  fresh
  rm -f "$FT_DIR/other.STARS"
  ln "$W/STARS.SXT" "$FT_DIR/other.STARS"
}
# check_old_or_new WHAT: the catalogue is the old one or the new one, whole;
# counts it in OLD/NEW, else fails.
check_old_or_new() {
  if cmp -s "$W/STARS.SXT" "$sample"; then
    OLD=$((OLD + 1))
  elif cmp -s "$W/STARS.SXT" "$FT_DIR/new.STARS"; then
    NEW=$((NEW + 1))
  else
    MIXED=$((MIXED + 1))
    fail "$CASE: $1: the catalogue is a mix ($(cmp "$W/STARS.SXT" "$sample" | head -1))"
  fi
}

case_ "update of a hard-linked catalogue: in place, through a journal that is gone afterwards"
linked
WRAP=(strace -f -qq -y -o "$FT_DIR/dry.log")
starcat_in "$W" update --date 2031-03-01
WRAP=()
expect_eq "$CODE" 0 "exit code"
same_file "$W/STARS.SXT" "$FT_DIR/new.STARS"
expect_eq "$(stat -c %h "$W/STARS.SXT")" 2 "links"
entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"
grep -qE 'linkat\(.*STARS\.SXT\.~sxt-journal' "$FT_DIR/dry.log" || fail "$CASE: no journal made"

# kill_each_call NEWFILE ARGS...: a dry run of starcat ARGS on the linked
# catalogue finds the system calls of the in-place path (from the making of
# the journal, or from the open for writing without one, to the end of the
# run); then one run killed at each of them, and a listing after it, must
# leave the old catalogue or NEWFILE, whole, with both names.
kill_each_call() {
  local newfile=$1
  shift
  linked
  WRAP=(strace -f -qq -y -o "$FT_DIR/dry.log")
  starcat_in "$W" "$@"
  WRAP=()
  expect_eq "$CODE" 0 "exit code of the dry run"
  cmp -s "$W/STARS.SXT" "$newfile" || fail "$CASE: the dry run did not give the new file"
  local first
  first=$(grep -nE '^[0-9]+ +openat\(.*(O_TMPFILE|"STARS\.SXT", O_(RDWR|WRONLY))' \
    "$FT_DIR/dry.log" | tail -n 1 | cut -d: -f1)
  [ -n "$first" ] || fail "$CASE: no in-place path in the dry run"
  mapfile -t steps < <(awk -v f="$first" 'NR >= f && $2 ~ /^[a-z_0-9]+\(/ { print NR }' "$FT_DIR/dry.log")
  OLD=0 NEW=0 MIXED=0
  local line name rank via=0
  for line in "${steps[@]}"; do
    name=$(sed -n "${line}p" "$FT_DIR/dry.log" | sed -E 's/^[0-9]+ +([a-z_0-9]+)\(.*/\1/')
    rank=$(head -n "$line" "$FT_DIR/dry.log" | grep -cE "^[0-9]+ +$name\(")
    linked
    WRAP=(strace -f -qq -o /dev/null -e "trace=$name" -e "inject=$name:signal=SIGKILL:when=$rank")
    starcat_in "$W" "$@"
    WRAP=()
    [ "$CODE" = 137 ] || [ "$CODE" = 0 ] || fail "$CASE: at $name #$rank: exit $CODE: $(cat "$ERR")"
    local ran=$CODE
    # Any program that opens the catalogue plays a leftover journal back,
    # through either of its names (every other kill, through the other one).
    via=$((via + 1))
    if [ $((via % 2)) = 0 ]; then starcat_in "$W" list; else starcat_in "$W" list "$FT_DIR/other.STARS"; fi
    expect_eq "$CODE" 0 "list after a kill at $name #$rank"
    if cmp -s "$W/STARS.SXT" "$sample"; then
      OLD=$((OLD + 1))
      # A run that said it was done must have left the new file.
      [ "$ran" = 137 ] || fail "$CASE: at $name #$rank: exit 0, and the old file: a silent loss"
    elif cmp -s "$W/STARS.SXT" "$newfile"; then
      NEW=$((NEW + 1))
    else
      MIXED=$((MIXED + 1))
      fail "$CASE: killed at $name #$rank: the catalogue is a mix of $(size_of "$W/STARS.SXT") bytes"
    fi
    expect_eq "$(stat -c %h "$W/STARS.SXT")" 2 "links after a kill at $name #$rank"
    if [ -e "$W/STARS.SXT.~sxt-journal" ]; then
      # Killed before the file was marked: the other name cannot see the
      # journal, and has nothing to see (the file is untouched); an open
      # through the first name removes the journal without applying it.
      cp "$W/STARS.SXT" "$FT_DIR/before.STARS"
      starcat_in "$W" list
      expect_eq "$CODE" 0 "list through the first name after a kill at $name #$rank"
      same_file "$W/STARS.SXT" "$FT_DIR/before.STARS"
    fi
    entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"
  done
  echo "   ${#steps[@]} calls killed: $OLD old, $NEW new, $MIXED mixed, 0 silent losses"
  expect_eq "$MIXED" 0 "mixed catalogues"
}

case_ "update of a hard-linked catalogue killed at each system call in place, then listed"
kill_each_call "$FT_DIR/new.STARS" update --date 2031-03-01
# A shorter catalogue: the old one is cut to the new length after the write.
"$SXT_BIN/starcat" export "$FT_DIR/new.STARS" | head -n 31 >"$FT_DIR/short.csv"
mkdir -p "$FT_DIR/short" && cp "$sample" "$FT_DIR/short/STARS.SXT"
starcat_in "$FT_DIR/short" import "$FT_DIR/short.csv"
expect_eq "$CODE" 0 "reference import"
case_ "import of 30 records into a hard-linked catalogue of 61 killed at each system call in place"
kill_each_call "$FT_DIR/short/STARS.SXT" import "$FT_DIR/short.csv"

runs=${SXT_KILL_RUNS:-100}
case_ "update of a hard-linked catalogue killed at random ($runs runs)"
OLD=0 NEW=0 MIXED=0
linked
t0=$(date +%s%N)
starcat_in "$W" update --date 2031-03-01
span=$((($(date +%s%N) - t0) / 1000))
for i in $(seq 1 "$runs"); do
  linked
  # Killed after the delay, then waited for: once wait returns, the program is
  # gone and its locks with it (timeout -s KILL signals its own process group,
  # itself included, and may end before the program has).
  delay=$(awk -v s="$span" -v r="$RANDOM" 'BEGIN { printf "%.6f", s * r / 32768 / 1e6 }')
  (cd "$W" && exec "$SXT_BIN/starcat" update --date 2031-03-01 >/dev/null 2>&1) &
  pid=$!
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  starcat_in "$W" list
  expect_eq "$CODE" 0 "list after run $i"
  check_old_or_new "run $i"
  entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"
done
echo "   random kills (run of ${span} us): $OLD old, $NEW new, $MIXED mixed"
expect_eq "$MIXED" 0 "mixed catalogues"

case_ "staredit appends where fallocate is unsupported: through the journal; killed at each call"
fresh
keys='61\r\r\r\r\r\e'
WRAP=(strace -f -qq -y -o "$FT_DIR/dry.log" -e inject=fallocate:error=EOPNOTSUPP)
run "$W" staredit "$keys"
WRAP=()
expect_eq "$CODE" 0 "exit code"
expect_eq "$(size_of "$W/STARS.SXT")" $((62 * 41)) "catalogue size"
cp "$W/STARS.SXT" "$FT_DIR/appended.STARS"
entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"
first=$(grep -nE '^[0-9]+ +openat\(.*O_TMPFILE' "$FT_DIR/dry.log" | head -n 1 | cut -d: -f1)
last=$(grep -nE '^[0-9]+ +unlink\(.*STARS\.SXT\.~sxt-journal' "$FT_DIR/dry.log" | head -n 1 | cut -d: -f1)
[ -n "$first" ] && [ -n "$last" ] || fail "$CASE: no journal in the dry run"
# Up to the flush of the directory that the journal's removal ends with.
last=$(awk -v l="$last" 'NR > l && /^[0-9]+ +fsync\(/ { print NR; exit }' "$FT_DIR/dry.log")
[ -n "$last" ] || fail "$CASE: no flush after the journal's removal"
mapfile -t steps < <(awk -v f="$first" -v l="$last" 'NR >= f && NR <= l && $2 ~ /^[a-z_0-9]+\(/ { print NR }' "$FT_DIR/dry.log")
bad=0
for line in "${steps[@]}"; do
  name=$(sed -n "${line}p" "$FT_DIR/dry.log" | sed -E 's/^[0-9]+ +([a-z_0-9]+)\(.*/\1/')
  [ "$name" = fallocate ] && continue
  rank=$(head -n "$line" "$FT_DIR/dry.log" | grep -cE "^[0-9]+ +$name\(")
  fresh
  WRAP=(strace -f -qq -o /dev/null -e "trace=$name,fallocate" -e inject=fallocate:error=EOPNOTSUPP
    -e "inject=$name:signal=SIGKILL:when=$rank")
  run "$W" staredit "$keys"
  WRAP=()
  ran=$CODE
  starcat_in "$W" list
  if ! cmp -s "$W/STARS.SXT" "$sample" && ! cmp -s "$W/STARS.SXT" "$FT_DIR/appended.STARS"; then
    bad=$((bad + 1))
    fail "$CASE: killed at $name #$rank: $(size_of "$W/STARS.SXT") bytes"
  fi
  if [ "$ran" = 0 ] && ! cmp -s "$W/STARS.SXT" "$FT_DIR/appended.STARS"; then
    fail "$CASE: killed at $name #$rank: exit 0, and the record is not there: a silent loss"
  fi
  entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"
done
echo "   ${#steps[@]} calls, $bad torn, 0 silent losses"

case_ "staredit appends on a full disk where fallocate is unsupported: nothing of it stays"
MOUNT_WRAP="strace -f -qq -o /dev/null -e trace=fallocate -e inject=fallocate:error=EOPNOTSUPP"
big=$FT_DIR/big && rm -rf "$big" && mkfixture "$big"
catalogue 99 >"$big/STARS.SXT"
run_mounted full 64k "$big" staredit '99\r\r\r\r\r\e'
MOUNT_WRAP=
expect_eq "$CODE" 101 "exit code"
screen_has "Runtime error 101 at "
expect_eq "$(size_of "$AFTER/STARS.SXT")" $((99 * 41)) "catalogue size"
cmp -s "$AFTER/STARS.SXT" "$big/STARS.SXT" || fail "$CASE: the catalogue changed"

# --- where no journal can be made
case_ "update of a hard-linked catalogue in a directory where nothing can be made: refused"
linked
chmod 555 "$W"
WRAP=("${UNPRIVILEGED[@]}")
starcat_in "$W" update --date 2031-03-01
expect_eq "$CODE" 2 "exit code"
err_has "impossible de réécrire STARS.SXT sans risque : aucun journal"
err_has "--in-place"
same_file "$W/STARS.SXT" "$sample"
case_ "the same with --in-place: rewritten in place"
starcat_in "$W" update --in-place --date 2031-03-01
WRAP=()
expect_eq "$CODE" 0 "exit code"
same_file "$W/STARS.SXT" "$FT_DIR/new.STARS"
chmod 755 "$W"
entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"

case_ "colorset's save in a directory where nothing can be made: MEMOIRE.SXT in one write"
fresh
chmod 555 "$W"
WRAP=(strace -f -qq -o "$FT_DIR/inj.log" -e trace=pwrite64,write "${UNPRIVILEGED[@]}")
run "$W" colorset '042\e'
WRAP=()
chmod 755 "$W"
expect_eq "$CODE" 0 "exit code"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
expect_eq "$(grep -cE '^[0-9]+ +pwrite64\(' "$FT_DIR/inj.log")" 1 "writes of MEMOIRE.SXT"
entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"

# --- a single-file bind mount: rename over it gives EBUSY
case_ "MEMOIRE.SXT and STARS.SXT single-file bind mounts: saved in place"
fresh
store=$FT_DIR/store && rm -rf "$store" && mkdir -p "$store"
cp "$prep/MEMOIRE.SXT" "$sample" "$store/"
unshare -m bash -c "
  mount --bind '$store/MEMOIRE.SXT' '$W/MEMOIRE.SXT' && mount --bind '$store/STARS.SXT' '$W/STARS.SXT' || exit 90
  cd '$W' && printf '042\\e' | '$SXT_BIN/colorset' >'$FT_DIR/screen.txt' 2>&1; echo \$? >'$FT_DIR/code1'
  '$SXT_BIN/starcat' update --date 2031-03-01 >/dev/null 2>'$FT_DIR/err'; echo \$? >'$FT_DIR/code2'
  ls -A '$W' >'$FT_DIR/entries'" || fail "$CASE: the mounts could not be made"
expect_eq "$(cat "$FT_DIR/code1")" 0 "exit code of colorset"
expect_eq "$(cat "$FT_DIR/code2")" 0 "exit code of update: $(cat "$FT_DIR/err")"
same_file "$store/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
same_file "$store/STARS.SXT" "$FT_DIR/new.STARS"
expect_eq "$(tr '\n' ' ' <"$FT_DIR/entries")" "DROITES.SXT MEMOIRE.SXT STARS.SXT " "entries"

# --- extended attributes
case_ "MEMOIRE.SXT mode 640 with an ACL and a user attribute: both kept by a save"
fresh
chmod 640 "$W/MEMOIRE.SXT"
setfacl -m u:nobody:rw "$W/MEMOIRE.SXT"
setfattr -n user.origin -v navigator "$W/MEMOIRE.SXT" 2>/dev/null && xattr=1 || xattr=0
acl_before=$(getfacl -cp "$W/MEMOIRE.SXT")
mode_before=$(stat -c %A "$W/MEMOIRE.SXT")
run "$W" colorset '042\e'
expect_eq "$CODE" 0 "exit code"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
expect_eq "$(getfacl -cp "$W/MEMOIRE.SXT")" "$acl_before" "ACL"
expect_eq "$(stat -c %A "$W/MEMOIRE.SXT")" "$mode_before" "mode"
if [ "$xattr" = 1 ]; then
  expect_eq "$(getfattr --only-values -n user.origin "$W/MEMOIRE.SXT")" navigator "user attribute"
fi

case_ "an attribute that cannot be given to the new file: rewritten in place"
fresh
setfacl -m u:nobody:rw "$W/MEMOIRE.SXT"
ino=$(stat -c %i "$W/MEMOIRE.SXT")
WRAP=(strace -f -qq -o /dev/null -e trace=fsetxattr -e inject=fsetxattr:error=EPERM)
run "$W" colorset '042\e'
WRAP=()
expect_eq "$CODE" 0 "exit code"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
expect_eq "$(stat -c %i "$W/MEMOIRE.SXT")" "$ino" "the same file"
expect_eq "$(getfacl -cp "$W/MEMOIRE.SXT" | grep -c nobody)" 1 "ACL"

# --- a failed stat: the last stat of the catalogue before the new file is
# made (found in a dry run), the one that tells what the old file is: the
# look at its descriptor once it is locked
fresh
WRAP=(strace -f -qq -y -o "$FT_DIR/dry.log")
starcat_in "$W" update --date 2031-03-01
WRAP=()
tmpOpen=$(grep -nE '^[0-9]+ +openat\(.*O_TMPFILE' "$FT_DIR/dry.log" | head -n 1 | cut -d: -f1)
statLine=$(grep -nE '^[0-9]+ +newfstatat\([0-9]+</[^>]*/STARS\.SXT>, ""' "$FT_DIR/dry.log" |
  cut -d: -f1 | awk -v f="$tmpOpen" '$1 < f' | tail -n 1)
[ -n "$statLine" ] || fail "no stat of STARS.SXT before the new file in the dry run"
rank=$(head -n "$statLine" "$FT_DIR/dry.log" | grep -cE '^[0-9]+ +newfstatat\(')
for err in EIO ENOSPC EDQUOT; do
  case_ "starcat update: the stat of the old catalogue fails with $err: nothing written"
  fresh
  chmod 640 "$W/STARS.SXT" && chown 1234:5678 "$W/STARS.SXT"
  WRAP=(strace -f -qq -y -o "$FT_DIR/inj.log" -e trace=newfstatat -e "inject=newfstatat:error=$err:when=$rank")
  starcat_in "$W" update --date 2031-03-01
  WRAP=()
  expect_eq "$(grep -c INJECTED "$FT_DIR/inj.log")" 1 "injected calls"
  grep INJECTED "$FT_DIR/inj.log" | grep -qF '/STARS.SXT>, ""' || fail "$CASE: wrong call: $(grep INJECTED "$FT_DIR/inj.log")"
  expect_eq "$CODE" 2 "exit code"
  err_has "STARS.SXT n'est pas accessible"
  same_file "$W/STARS.SXT" "$sample"
  expect_eq "$(stat -c '%a %u:%g' "$W/STARS.SXT")" "640 1234:5678" "mode and owner"
  entries_are "$W" "DROITES.SXT MEMOIRE.SXT STARS.SXT"
done

case_ "colorset at start-up: the stat of MEMOIRE.SXT fails with EIO: not accessible, no defaults offered"
fresh
WRAP=(strace -f -qq -o /dev/null -P MEMOIRE.SXT -e trace=newfstatat -e inject=newfstatat:error=EIO)
run "$W" colorset 'o042\e'
WRAP=()
screen_has "Le fichier MEMOIRE.SXT n'est pas accessible"
screen_lacks "faut-il"
same_file "$W/MEMOIRE.SXT" "$prep/MEMOIRE.SXT"

# --- what is not a stored file
case_ "DROITES.SXT a link to /dev/zero, then to /dev/urandom: not accessible"
for dev in /dev/zero /dev/urandom; do
  fresh
  rm "$W/DROITES.SXT" && ln -s "$dev" "$W/DROITES.SXT"
  run "$W" colorset '\e'
  expect_eq "$CODE" 5 "exit code ($dev)"
  screen_has "Runtime error 005 at "
done
case_ "/proc/cpuinfo as the catalogue"
fresh
rm "$W/STARS.SXT" && ln -s /proc/cpuinfo "$W/STARS.SXT"
run "$W" staredit '\e'
expect_eq "$CODE" 5 "exit code of staredit"
starcat_in "$W" list
expect_eq "$CODE" 2 "exit code of starcat"
err_has "STARS.SXT n'est pas accessible"
[ -s "$OUT" ] && fail "$CASE: starcat listed: $(head -3 "$OUT")"

# --- links
case_ "a dangling link STARS.SXT beside a real stars.sxt: all three programs use stars.sxt"
fresh
mv "$W/STARS.SXT" "$W/stars.sxt" && ln -s gone.sxt "$W/STARS.SXT"
run "$W" staredit '\e'
expect_eq "$CODE" 0 "exit code of staredit"
run "$W" colorset '042\e'
expect_eq "$CODE" 0 "exit code of colorset"
same_file "$W/MEMOIRE.SXT" "$FT_DIR/new.MEMOIRE"
starcat_in "$W" update --date 2031-03-01
expect_eq "$CODE" 0 "exit code of starcat: $(cat "$ERR")"
same_file "$W/stars.sxt" "$FT_DIR/new.STARS"
[ -L "$W/STARS.SXT" ] && [ ! -e "$W/gone.sxt" ] || fail "$CASE: the dangling link changed"

case_ "MEMOIRE.SXT a link to itself: not accessible, the link kept"
fresh
rm "$W/MEMOIRE.SXT" && ln -s MEMOIRE.SXT "$W/MEMOIRE.SXT"
run "$W" colorset 'o042\e'
screen_has "Le fichier MEMOIRE.SXT n'est pas accessible"
screen_lacks "faut-il"
[ -L "$W/MEMOIRE.SXT" ] || fail "$CASE: the link was replaced"

done_
