#!/usr/bin/python3
"""Writes data/reference.txt, starcat's table of reference stars.

    tools/mkreference.py [STARS_DAT [SAMPLE_TXT]] > data/reference.txt

STARS_DAT is the star catalogue that the Debian package kstars-data ships
(/usr/share/kstars/stars.dat, by default): the Hipparcos catalogue (ESA 1997,
CDS I/239), one star a line, with its ICRS position at the epoch J2000.0 (the
catalogue's 1991.25 positions carried by their proper motions), its proper
motions in milliarcseconds a year, its parallax in milliarcseconds, its
visual magnitude and its names. SAMPLE_TXT is the sample catalogue's source
(data/stars.txt): each of its stars is taken from STARS_DAT by position, and
keeps the sample's name.

The table then holds every further named star of STARS_DAT down to magnitude
2.6, under the name that STARS_DAT gives it.

To run it again: apt-get install kstars-data (or `apt-get download
kstars-data` and `dpkg -x` it), then run this with /usr/bin/python3.
"""
import math
import sys
import unicodedata

STARS_DAT = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/kstars/stars.dat"
SAMPLE = sys.argv[2] if len(sys.argv) > 2 else "data/stars.txt"
EXTRA_MAG = 2.6

# The nautical almanacs' spellings and other names in use, by the sample's name.
ALIASES = {
    "Polaris": ["Polaire", "Étoile Polaire"],
    "Alpheratz": ["Sirrah"],
    "Ankaa": [],
    "Schedar": ["Shedir", "Schedir"],
    "Diphda": ["Deneb Kaitos"],
    "Acamar": [],
    "Menkar": [],
    "Mirfak": ["Mirphak", "Algenib Persei"],
    "Elnath": ["Alnath", "El Nath"],
    "Suhail": ["Al Suhail", "Alsuhail"],
    "Gienah": ["Gienah Corvi"],
    "Alkaid": ["Benetnasch", "Benetnash"],
    "Hadar": ["Agena"],
    "Rigil Kentaurus": ["Rigil Kent.", "Rigil Kent", "Rigel Kentaurus", "Rigel Kent.",
                        "Alpha Centauri"],
    "Zubenelgenubi": ["Zuben'ubi", "Zuben El Genubi", "Zuben Elgenubi"],
    "Kochab": ["Kocab"],
    "Alphecca": ["Gemma"],
    "Rasalhague": ["Ras Alhague", "Rasalague"],
    "Eltanin": ["Etamin"],
    "Kaus Australis": ["Kaus Aust."],
    "Alnair": ["Al Na'ir", "Al Nair"],
    "Fomalhaut": ["Formalhaut"],
    "Spica": ["L'Épi", "Épi"],
    "Mimosa": ["Becrux"],
}


def fold(name):
    """The form in which names are compared: no case, no accents, no dots,
    no trailing blanks (starcat folds catalogue names the same way)."""
    text = unicodedata.normalize("NFD", name)
    text = "".join(c for c in text if not unicodedata.combining(c))
    return text.replace(".", "").rstrip(" ").lower()


def sexagesimal(text, scale):
    sign = -1 if text.strip().startswith("-") else 1
    digits = text.strip().lstrip("+-")
    whole, frac = digits.split(".")
    a, b, c = int(whole[:-4]), int(whole[-4:-2]), float(whole[-2:] + "." + frac)
    return sign * scale * (a + b / 60 + c / 3600)


def read_stars(path):
    stars = []
    for line in open(path, encoding="latin-1"):
        if line.startswith("#") or len(line) < 60:
            continue
        names = [n.strip() for n in line[72:].rstrip("\n").split(",")]
        stars.append({
            "ra": sexagesimal(line[0:9], 15.0),
            "dec": sexagesimal(line[10:19], 1.0),
            "pmra": float(line[20:29]),
            "pmdec": float(line[29:38]),
            "plx": float(line[38:45]),
            "mag": float(line[46:51]),
            "bayer": names[1] if len(names) > 1 else "",
            "name": names[2] if len(names) > 2 else "",
        })
    return stars


def read_sample(path):
    sample = []
    for line in open(path, encoding="ascii"):
        if line.startswith("#") or not line.strip():
            continue
        words = line.split()
        dec, sha = float(words[-4]), float(words[-3])
        sample.append((" ".join(words[:-4]), (360.0 - sha) % 360.0, dec))
    return sample


def separation(ra1, dec1, ra2, dec2):
    r = math.radians
    c = (math.sin(r(dec1)) * math.sin(r(dec2)) +
         math.cos(r(dec1)) * math.cos(r(dec2)) * math.cos(r(ra1 - ra2)))
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def main():
    stars = read_stars(STARS_DAT)
    bright = [s for s in stars if s["mag"] < 4.0]
    rows = []
    taken = set()

    def add(name, aliases, s):
        keys = [fold(n) for n in [name] + aliases]
        if any(k in taken for k in keys):
            raise SystemExit(f"name used twice: {name} {aliases}")
        taken.update(keys)
        rows.append((name, aliases, s))

    for name, ra, dec in read_sample(SAMPLE):
        s = min(bright, key=lambda s: separation(ra, dec, s["ra"], s["dec"]))
        if separation(ra, dec, s["ra"], s["dec"]) > 0.01:
            raise SystemExit(f"{name}: no star of {STARS_DAT} at its place")
        aliases = list(ALIASES.get(name, []))
        for other in (s["name"], s["bayer"]):
            if other and fold(other) != fold(name) and other not in aliases:
                aliases.append(other)
        add(name, aliases, s)

    used = [r[2] for r in rows]
    for s in stars:
        if not s["name"] or s["mag"] > EXTRA_MAG:
            continue
        if any(separation(s["ra"], s["dec"], u["ra"], u["dec"]) < 0.1 for u in used):
            continue  # a component of a star already there, or the same star
        aliases = [s["bayer"]] if s["bayer"] else []
        if fold(s["name"]) in taken or any(fold(a) in taken for a in aliases):
            print(f"skipped, name taken: {s['name']} ({s['bayer']})", file=sys.stderr)
            continue
        add(s["name"], aliases, s)
        used.append(s)

    print("# Reference stars of starcat: ICRS places at the epoch J2000.0 and their space motion.")
    print("#")
    print("# Source: the Hipparcos catalogue (ESA 1997, The Hipparcos and Tycho Catalogues,")
    print("# ESA SP-1200; CDS catalogue I/239), as the Debian package kstars-data ships it")
    print("# (/usr/share/kstars/stars.dat): positions carried to the epoch J2000.0 by their")
    print("# proper motions, proper motions, parallaxes, visual magnitudes. That file gives")
    print("# no radial velocity: it is 0 here; over 1900-2100 it would move no star by more")
    print("# than 0.01'.")
    print("# Generated by tools/mkreference.py from that file and data/stars.txt; the first")
    print("# 61 stars are those of the sample catalogue, under its names, then the further")
    print(f"# named stars of the source down to magnitude {EXTRA_MAG}.")
    print("#")
    print("# One star a line, fields separated by \"|\":")
    print("#   name | other names, separated by \";\" | right ascension (degrees) |")
    print("#   declination (degrees) | proper motion in RA times cos Dec (mas/yr) |")
    print("#   proper motion in Dec (mas/yr) | parallax (mas) | radial velocity (km/s) |")
    print("#   visual magnitude")
    print("# Names are UTF-8; they are compared without regard to case, accents, dots and")
    print("# trailing blanks.")
    for name, aliases, s in rows:
        print(f"{name}|{';'.join(aliases)}|{s['ra']:.7f}|{s['dec']:+.7f}|"
              f"{s['pmra']:.1f}|{s['pmdec']:.1f}|{s['plx']:.1f}|0|{s['mag']:.2f}")


main()
