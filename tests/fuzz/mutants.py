#!/usr/bin/env python3
"""Plants one fault at a time in a copy of the tree and asks the fuzz targets
to find it: first by replaying the committed corpus (what `make test` does),
then by fuzzing from an empty corpus for up to 60 s. A harmless change is
among them as a control. Not a test: the figures of docs/robustness.md.

    python3 tests/fuzz/mutants.py [ID ...]

Needs clang++ with libFuzzer. Works in a temporary copy; the tree is not
touched."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

# id, file, text, replacement, target, what the change does
MUTANTS = [
    ("M1", "formats/real6.cpp", "if ((bits >> (Dropped - 1)) & 1) ++kept;",
     "if (((bits >> (Dropped - 1)) & 1) && (bits & ((std::uint64_t{1} << (Dropped - 1)) - 1))) ++kept;",
     "real6", "a tie is rounded toward zero"),
    ("M2", "screenio/editline.cpp", "      work.push_back(' ');\n",
     "      if (p <= work.size()) work.push_back(' ');\n",
     "editline", "Del at the last position appends no blank"),
    ("M3", "formats/params.cpp", "    if (i == fractionStart) return InvalidNumber;\n", "",
     "params", "a real \"1.\" is taken"),
    ("M4", "formats/catalogue.cpp",
     "if (Position < CacheStart || Position + RecordSize > end) FillCache(Position);",
     "if (Position < CacheStart || Position + RecordSize >= end) FillCache(Position);",
     "catalogue", "control: the read-ahead is refilled more often (harmless)"),
    ("M5", "formats/text.cpp", "constexpr int MaxSignificant = 11;",
     "constexpr int MaxSignificant = 12;",
     "numtext", "the listing keeps 12 significant digits"),
    ("M6", "startup/lines.cpp", "if (st.st_size <= static_cast<off_t>(RecordSize) * i) {",
     "if (st.st_size < static_cast<off_t>(RecordSize) * i) {",
     "lines", "a lines file that ends where a record starts is read past its end"),
    ("M7", "startup/arguments.cpp", "    if (text.find(StarsPath) != std::string::npos) {",
     "    if (text.find(StarsPath) != std::string::npos || text.size() > 200) {",
     "cmdline", "a long parameter replaces the catalogue path"),
    ("M8", "screenio/numtext.cpp",
     "  if (minus != std::string_view::npos && minus < start && v != 0) v = -v;",
     "  if (minus != std::string_view::npos && minus <= start + 1 && v != 0) v = -v;",
     "numtext", "a minus right after the first digit counts"),
]


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def main():
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    chosen = sys.argv[1:] or [m[0] for m in MUTANTS]
    with tempfile.TemporaryDirectory(prefix="sxt-mutants-") as tmp:
        tree = os.path.join(tmp, "tree")
        shutil.copytree(source, tree, ignore=shutil.ignore_patterns("build*", ".git"))
        build = os.path.join(tmp, "build")
        r = run(["cmake", "-S", tree, "-B", build, "-DCMAKE_CXX_COMPILER=clang++", "-DSXT_FUZZ=ON"])
        if r.returncode:
            sys.exit(r.stdout + r.stderr)
        for mid, path, old, new, target, what in MUTANTS:
            if mid not in chosen:
                continue
            file = os.path.join(tree, path)
            original = open(file).read()
            assert old in original, (mid, old)
            open(file, "w").write(original.replace(old, new, 1))
            try:
                r = run(["cmake", "--build", build, "-j8", "--target", f"{target}_fuzz"])
                if r.returncode:
                    print(f"{mid}: does not build\n{r.stdout[-2000:]}")
                    continue
                exe = os.path.join(build, "tests", f"{target}_fuzz")
                corpus = os.path.join(tree, "tests", "fuzz", "corpus", target)
                files = sorted(os.path.join(corpus, n) for n in os.listdir(corpus))
                replay = "caught" if run([exe] + files).returncode else "missed"
                work = os.path.join(tmp, "work", mid)
                os.makedirs(work)
                start = time.time()
                r = run([exe, work, "-max_total_time=60", "-timeout=5",
                         f"-artifact_prefix={work}/", "-print_final_stats=1"])
                spent = time.time() - start
                execs = next((l.split()[-1] for l in r.stderr.splitlines()
                              if l.startswith("stat::number_of_executed_units")), "?")
                found = (f"found in {spent:.1f} s ({execs} executions)" if r.returncode
                         else "not found in 60 s")
                print(f"{mid} {target}: {what}: corpus replay {replay}; from nothing {found}")
            finally:
                open(file, "w").write(original)


if __name__ == "__main__":
    main()
