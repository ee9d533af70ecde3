#!/usr/bin/env python3
"""The least bytes a terminal needs to go from one model screen to another.

  floor.py TERM BEFORE AFTER

BEFORE and AFTER are models as the programs' test builds write them (SXT_MODEL_DUMP). Each
run of changed cells of one attribute costs the cheapest cursor move to it
(cup, or the relative moves, one by one or with a count), the change of
colours from the run before (setaf and setab, only what differs: the first
run sets both), and its characters in UTF-8; then the cheapest move to the
new cursor. Capability strings come from tput, not from the programs.
"""
import functools
import subprocess
import sys

term, before_path, after_path = sys.argv[1:4]


@functools.lru_cache(maxsize=None)
def cap(*args):
    r = subprocess.run(["tput", "-T", term] + [str(a) for a in args], capture_output=True)
    return len(r.stdout) if r.returncode == 0 else None


def read(path):
    lines = open(path).read().split("\n")
    _, col, row = (int(x) for x in lines[0].split())
    cells = [[(int(l[4 * c:4 * c + 2], 16), int(l[4 * c + 2:4 * c + 4], 16)) for c in range(80)]
             for l in lines[1:26]]
    return col - 1, row - 1, cells


def steps(one, many, n):
    options = [c for c in ((cap(one) or 0) * n if cap(one) else None, cap(many, n)) if c]
    return min(options) if options else 10 ** 6


def move(y0, x0, y1, x1):
    if (y0, x0) == (y1, x1):
        return 0
    best = cap("cup", y1, x1)
    rel = 0
    if y1 != y0:
        rel += steps("cud1", "cud", y1 - y0) if y1 > y0 else steps("cuu1", "cuu", y0 - y1)
    if x1 != x0:
        rel += steps("cuf1", "cuf", x1 - x0) if x1 > x0 else steps("cub1", "cub", x0 - x1)
    return min(best, rel)


def glyph_len(ch):
    if ch == 0 or 0x20 <= ch < 0x7F:
        return 1
    if ch < 0x20 or ch == 0x7F:
        return 3
    return len(bytes([ch]).decode("cp850").encode())


def ansi(pc):
    return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2)


bx, by, before = read(before_path)
ax, ay, after = read(after_path)
total, y, x, fg, bg = 0, by, bx, None, None
for r in range(25):
    c = 0
    while c < 80:
        if before[r][c] == after[r][c]:
            c += 1
            continue
        attr = after[r][c][1]
        total += move(y, x, r, c)
        want_fg, want_bg = ansi(attr & 7) + (attr & 8), ansi((attr >> 4) & 7)
        if want_fg != fg:
            total += cap("setaf", want_fg)
        if want_bg != bg:
            total += cap("setab", want_bg)
        fg, bg = want_fg, want_bg
        while c < 80 and before[r][c] != after[r][c] and after[r][c][1] == attr:
            total += glyph_len(after[r][c][0])
            c += 1
        y, x = r, c
total += move(y, x, ay, ax)
print(total)
