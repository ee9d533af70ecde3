#!/usr/bin/env bash
# How often a run looks at and opens its files, counted by strace: each layer
# trusts what the layer below it has checked, so that a file is opened once
# and looked at (stat, lstat, fstat, newfstatat, statx) once, and never
# tested with access. The calls counted are those on the file's path and on
# the descriptors that an open of that path gave (through /proc/self/fd
# too); the journal, the temporaries of a replacement and the directory are
# other files, and their calls are shown beside.
source "${SXT_SOURCE:?}/tests/faults/lib.sh" || exit 1
need_tool strace strace
strace -f -qq -o /dev/null true 2>/dev/null || cannot_run "strace cannot trace here (ptrace not permitted)"

# count TRACE NAME...: "NAME stat S open O access A" for each file, then
# "other ..." (journals, temporaries, unnamed new files) and "dir ...".
count() {
  /usr/bin/python3 - "$@" <<'PY'
import re, sys
trace, names = sys.argv[1], sys.argv[2:]
kinds = {"stat": {"stat", "lstat", "fstat", "newfstatat", "statx", "fstatat64", "stat64",
                  "lstat64", "fstat64"},
         "open": {"open", "openat", "openat2", "creat"},
         "access": {"access", "faccessat", "faccessat2"}}
call = re.compile(r'^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+|\?)')
groups = names + ["other", "dir"]
counts = {g: {k: 0 for k in kinds} for g in groups}
fds = {}
for line in open(trace):
    m = call.match(line)
    if not m:
        continue
    pid, name, args, ret = m.groups()
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', args)
    first = args.split(",")[0].strip()
    target = None
    if strings:
        s = strings[0]
        proc = re.match(r'/proc/self/fd/(\d+)$', s)
        if s in names:
            target = s
        elif ".~sxt-" in s:
            target = "other"
        elif s == ".":
            target = "dir"
        elif proc:
            target = fds.get((pid, proc.group(1)))
    if target is None and first.isdigit() and (not strings or strings[0] == ""):
        target = fds.get((pid, first))
    if name in kinds["open"] and "O_TMPFILE" in args:
        target = "other"
    if name == "close":
        fds.pop((pid, first), None)
        continue
    if name in kinds["open"] and target and ret.isdigit():
        fds[(pid, ret)] = target
    for kind, calls in kinds.items():
        if target and name in calls:
            counts[target][kind] += 1
for g in groups:
    print(g, " ".join(f"{k} {counts[g][k]}" for k in kinds))
PY
}

# at_most_once TRACE NAME...: each named file opened and looked at at most
# once, never tested with access.
at_most_once() {
  local trace=$1 name
  shift
  count "$trace" "$@" >"$FT_DIR/counts"
  sed "s/^/   /" "$FT_DIR/counts"
  for name in "$@"; do
    read -r _ _ stats _ opens _ accesses < <(grep "^$name " "$FT_DIR/counts")
    [ "$stats" -le 1 ] || fail "$CASE: $name looked at $stats times"
    [ "$opens" -le 1 ] || fail "$CASE: $name opened $opens times"
    expect_eq "$accesses" 0 "access calls on $name"
  done
}

traced() {
  (cd "$W" && strace -f -qq -e trace=%file,%desc -o "$FT_DIR/trace" "$@") \
    >"$FT_DIR/out" 2>"$FT_DIR/err" || CODE=$?
}

W=$FT_DIR/w
mkdir -p "$W"
cp "$SXT_DATA/STARS.SXT" "$W/STARS.SXT"
(cd "$W" && "$SXT_BIN/starcat" export STARS.SXT >s.csv) || fail "the sample's export failed"

case_ "starcat import of the sample's CSV into the sample"
CODE=0
traced "$SXT_BIN/starcat" import s.csv STARS.SXT
expect_eq "$CODE" 0 "exit code"
same_file "$W/STARS.SXT" "$SXT_DATA/STARS.SXT"
at_most_once "$FT_DIR/trace" STARS.SXT s.csv

# once_in PROG ARGS...: the run in the fixture, its catalogue opened and
# looked at once.
once_in() {
  CODE=0
  traced "$SXT_BIN/$1" "${@:2}"
  [ "$CODE" -le 1 ] || fail "$CASE: $*: exit code $CODE: $(cat "$FT_DIR/err")"
  echo "  $*"
  at_most_once "$FT_DIR/trace" STARS.SXT
}

case_ "starcat update, list and check of the sample; sights plan with it"
once_in starcat update --date 2026-01-01 STARS.SXT
once_in starcat list STARS.SXT
once_in starcat check STARS.SXT
once_in sights plan --position "47.5 -5.2" --date 2026-06-21 --catalogue STARS.SXT

done_
