#!/usr/bin/env python3
"""What the terminal shows is what the model holds.

Types random key sequences into staredit and colorset in tmux, under each
terminal type the tests use, and after every sequence compares the pane
(capture-pane -e: characters and colours) and its cursor with the model that
the program's test build (staredit_model, colorset_model) writes for
SXT_MODEL_DUMP, cell by cell.

  terminal_property.py BIN_DIR DATA_DIR WORK_DIR SOCKET [SEED]

The expected look of a cell is worked out here, independently of the front
end: the glyph from Python's cp850 codec and the PC glyphs of 0x01-0x1F; the
colours from the PC attribute (16 colours, or 8 with bright foregrounds in
bold, or none: any background in reverse video). A blank's foreground, bold
and blink do not show, so a blank is compared by its background only.
"""
import os
import random
import shutil
import subprocess
import sys
import time

BIN, DATA, WORK, SOCK = sys.argv[1:5]
SEED = int(sys.argv[5]) if len(sys.argv) > 5 else random.randrange(1 << 30)
rng = random.Random(SEED)

TERMS = {
    "tmux-256color": 16, "xterm-256color": 16, "screen-256color": 16,
    "screen": 8, "xterm": 8, "linux": 8, "vt100": 0,
}
SEQUENCES = 10  # per program and terminal type

PC_GLYPHS = "\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" \
            "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"


def glyph(b):
    if b == 0:
        return " "
    if b < 0x20:
        return PC_GLYPHS[b - 1]
    if b == 0x7F:
        return "\u2302"
    if b == 0xF0:
        return "-"  # the soft hyphen, drawn as a hyphen
    return bytes([b]).decode("cp850")


def ansi(pc):
    return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2)


def expected(ch, attr, colours):
    """(glyph, fg, bg, bold, blink, reverse) with None where it does not show."""
    fg, bg, blink = attr & 15, (attr >> 4) & 7, bool(attr & 0x80)
    if colours == 16:
        look = [glyph(ch), (90 if fg & 8 else 30) + ansi(fg & 7), 40 + ansi(bg), False, blink, False]
    elif colours == 8:
        look = [glyph(ch), 30 + ansi(fg & 7), 40 + ansi(bg), bool(fg & 8), blink, False]
    else:
        look = [glyph(ch), 39, 49, bool(fg & 8), blink, bg != 0]
    if look[0] in (" ", "\u00a0") and ch in (0, 0x20):
        look[1] = look[3] = look[4] = None
    return tuple(look)


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", SOCK] + list(args), check=check, capture_output=True,
                          text=True).stdout


def pane_cells():
    """The 25 x 80 cells of the pane as (glyph, fg, bg, bold, blink, reverse)."""
    text = tmux("capture-pane", "-p", "-e", "-N", "-t", "e2e")
    fg, bg, bold, blink, rev = 39, 49, False, False, False
    rows = []
    for line in text.split("\n")[:25]:
        row, i = [], 0
        while i < len(line):
            c = line[i]
            if c == "\x1b" and line[i + 1:i + 2] == "[":
                j = line.index("m", i)
                params = [int(p) if p else 0 for p in line[i + 2:j].split(";")]
                k = 0
                while k < len(params):
                    v = params[k]
                    if v == 0:
                        fg, bg, bold, blink, rev = 39, 49, False, False, False
                    elif v == 1:
                        bold = True
                    elif v == 22:
                        bold = False
                    elif v == 5:
                        blink = True
                    elif v == 25:
                        blink = False
                    elif v == 7:
                        rev = True
                    elif v == 27:
                        rev = False
                    elif 30 <= v <= 37 or 90 <= v <= 97 or v == 39:
                        fg = v
                    elif 40 <= v <= 47 or v == 49:
                        bg = v
                    elif 100 <= v <= 107:
                        bg = v - 60
                    elif v in (38, 48) and k + 2 < len(params) and params[k + 1] == 5:
                        n = params[k + 2]
                        code = (30 + n if n < 8 else 82 + n) if v == 38 else (40 + n if n < 8 else 92 + n)
                        if v == 38:
                            fg = code
                        else:
                            bg = code
                        k += 2
                    k += 1
                i = j + 1
                continue
            row.append((c, fg, bg, bold, blink, rev))
            i += 1
        rows.append(row)
    while len(rows) < 25:
        rows.append([])
    return rows


def model():
    try:
        with open(os.path.join(WORK, "model")) as f:
            lines = f.read().split("\n")
        keys, col, row = (int(x) for x in lines[0].split())
        cells = [[(int(l[4 * c:4 * c + 2], 16), int(l[4 * c + 2:4 * c + 4], 16)) for c in range(80)]
                 for l in lines[1:26]]
        return keys, col, row, cells
    except (OSError, ValueError, IndexError):
        return None


def differences(colours, m):
    _, col, row, cells = m
    pane = pane_cells()
    out = []
    for r in range(25):
        for c in range(80):
            want = expected(*cells[r][c], colours)
            got = pane[r][c] if c < len(pane[r]) else (" ", 39, 49, False, False, False)
            if any(w is not None and w != g for w, g in zip(want, got)):
                out.append(f"cell ({c + 1},{r + 1}): model {cells[r][c]} wants {want}, pane shows {got}")
    at = tmux("display", "-p", "-t", "e2e", "#{cursor_x} #{cursor_y}").split()
    if [int(at[0]) + 1, int(at[1]) + 1] != [col, row]:
        out.append(f"cursor at ({int(at[0]) + 1},{int(at[1]) + 1}), model ({col},{row})")
    return out


def memory_file(path):
    lines = ["1", "0", "0", "23", "31", "48"] + [" 1.2500000000E-03"] * 19 + \
            ["730563", "730564", "730565", "-7", "730566", "12", "-9.8765432101E+20", "FIN***"]
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())


def start(term, program, fixture):
    tmux("kill-server", check=False)
    for name in ("model", "exit-code"):
        if os.path.exists(os.path.join(WORK, name)):
            os.remove(os.path.join(WORK, name))
    conf = os.path.join(WORK, "tmux.conf")
    with open(conf, "w") as f:
        f.write("set -s escape-time 0\nset -g remain-on-exit on\nset -g status off\n")
    command = (f"cd {fixture} && env TERM={term} LANG=C.UTF-8 LC_ALL=C.UTF-8 "
               f"SXT_MODEL_DUMP={WORK}/model {BIN}/{program}_model; echo $? >{WORK}/exit-code; exec sleep 600")
    # A server just killed may still hold its socket: try again a moment later.
    for attempt in range(20):
        r = subprocess.run(["tmux", "-L", SOCK, "-f", conf, "new-session", "-d", "-s", "e2e", "-x", "80",
                            "-y", "25", command], capture_output=True, text=True)
        if r.returncode == 0:
            return
        time.sleep(0.1)
    raise SystemExit(f"FAIL: tmux did not start: {r.stderr}")


# The keys of each program, by tmux's names; "-l" sends text.
KEYS = {
    "staredit": ["0", "1", "2", "5", "9", "-", "a", "Z", "\u00e9", "Enter", "Tab", "BTab", "Left",
                 "Right", "Up", "Down", "Home", "End", "BSpace", "DC", "IC", "PPage"],
    "colorset": ["0", "1", "2", "4", "7", "9", "Enter", "Tab", "BTab", "Left", "Right", "Up", "Down",
                 "Home", "End", "BSpace", "DC", "IC", "NPage", "x"],
}


def wait_model(keys, where, limit=10.0):
    end = time.time() + limit
    while time.time() < end:
        m = model()
        if m and m[0] >= keys:
            return m
        if os.path.exists(os.path.join(WORK, "exit-code")):
            return None
        time.sleep(0.02)
    m = model()
    raise SystemExit(f"FAIL (seed {SEED}): {where}: the program read {m and m[0]} of {keys} keys\n"
                     + tmux("capture-pane", "-p", "-t", "e2e"))


def run(term, colours, program):
    fixture = os.path.join(WORK, f"{program}-{term}")
    shutil.rmtree(fixture, ignore_errors=True)
    os.makedirs(fixture)
    shutil.copy(os.path.join(DATA, "STARS.SXT"), fixture)
    if program == "colorset":
        memory_file(os.path.join(fixture, "MEMOIRE.SXT"))
    start(term, program, fixture)
    sent, history = 0, []
    for n in range(SEQUENCES + 1):
        if n > 0:
            seq = [rng.choice(KEYS[program]) for _ in range(rng.randint(1, 6))]
            if rng.random() < 0.15:
                seq.append("Escape")  # alone at the end: a lone Esc, never Alt
            history.append(seq)
            for k in seq:
                if len(k) == 1:
                    tmux("send-keys", "-t", "e2e", "-l", k)
                else:
                    tmux("send-keys", "-t", "e2e", k)
            sent += len(seq)
        m = wait_model(sent, f"{program} under TERM={term} after keys {history}")
        if m is None:  # Esc ended the program: start it again, and wait
            start(term, program, fixture)  # for its first screen before typing
            sent = 0
            wait_model(0, f"{program} under TERM={term}, started again")
        end = time.time() + 3
        while True:
            m = model()
            diff = differences(colours, m)
            if not diff or time.time() > end:
                break
            time.sleep(0.05)
        if diff:
            print(f"FAIL (seed {SEED}): {program} under TERM={term} after keys {history}:", file=sys.stderr)
            for d in diff[:20]:
                print("  " + d, file=sys.stderr)
            print(tmux("capture-pane", "-p", "-t", "e2e"), file=sys.stderr)
            sys.exit(1)
    tmux("kill-server", check=False)


terms = os.environ.get("SXT_PROPERTY_TERMS", " ".join(TERMS)).split()
for term in terms:
    for program in ("staredit", "colorset"):
        run(term, TERMS[term], program)
print(f"terminal property: ok (seed {SEED}, {len(terms)} terminal types, {SEQUENCES} sequences each)")
