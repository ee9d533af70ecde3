#!/usr/bin/env bash
# The build and test dependencies, from one table (below): checks them and
# installs the missing Debian packages with apt-get when run as root,
# otherwise prints the command to run and fails.
#
#   tools/deps.sh                 what the build and the tests need
#   tools/deps.sh bench           the same, and what the benchmark needs
#   tools/deps.sh fixtures        the same, and what makes the ephemeris' fixtures
#   tools/deps.sh --list          the table as the README shows it (Markdown)
#   tools/deps.sh --update-readme writes that list into README.md
#
# The README's list is made from this table, and a test (tests/docs) fails
# when the two differ.
set -u

# One package a line: when it is needed, the package, the shell test that
# says it is there, and what needs it. When: build (the build and the tests:
# missing, the run fails), extra (the fault and fuzz tests: installed with
# the rest when root, as in CI; elsewhere noted and those tests skipped;
# the spreadsheets without their recommended packages),
# bench (`tools/deps.sh bench` only), fixtures (`tools/deps.sh fixtures`
# only: the oracles that make the ephemeris' fixtures).
Table() {
  cat <<'EOF'
build|cmake|command -v cmake|the build
build|g++|command -v g++|the build (C++20)
build|make|command -v make|the build
build|pkg-config|command -v pkg-config|the build: finds the libraries below
build|dpkg-dev|command -v dpkg-shlibdeps && command -v dpkg-buildflags|the build's hardening flags (dpkg-buildflags); the package (dpkg-shlibdeps)
build|libncurses-dev|pkg-config --exists ncursesw|terminfo (libtinfo) for the screen programs; ncursesw for the benchmark's reference
build|libasound2-dev|pkg-config --exists alsa|the sound (ALSA, loaded when a tone plays)
build|liberfa-dev|pkg-config --exists erfa|the time scales, precession-nutation and the places of the stars (starcat, sights)
build|libswe-dev|pkg-config --exists swe|the Swiss Ephemeris: the Sun, the Moon and the planets (sights, almanac)
build|swe-basic-data|[ -f /usr/share/libswe/ephe/sepl_18.se1 ] && [ -f /usr/share/libswe/ephe/semo_18.se1 ]|the Swiss Ephemeris' data files, JPL DE431 from 1800 to 2399
build|libicu-dev|pkg-config --exists icu-uc|starcat's CSV import: names in composed form, Windows-1252
build|libfmt-dev|[ -f /usr/include/fmt/format.h ]|{fmt}: the texts of angles (units), the reports of starcat and sights
build|nlohmann-json3-dev|[ -f /usr/include/nlohmann/json.hpp ]|--json (sights, almanac)
build|libboost-dev|[ -f /usr/include/boost/math/distributions/fisher_f.hpp ]|Boost.Math's quantiles (t, F, chi-squared) for the fix (sights)
build|libcairo2-dev|pkg-config --exists cairo cairo-ft freetype2|almanac's PDF (cairo, with FreeType for the DejaVu fonts)
build|libgtest-dev|[ -f /usr/include/gtest/gtest.h ]|the unit tests
build|libvterm-dev|pkg-config --exists vterm|the renderer's test against an in-process terminal
build|tmux|command -v tmux|the end-to-end tests at a terminal
build|python3|command -v python3|the terminal's property test
build|python3-ephem|/usr/bin/python3 -c 'import ephem'|the astronomy tests' independent implementation (PyEphem)
build|poppler-utils|command -v pdftoppm|almanac's tests: the PDF read back
build|python3-erfa|/usr/bin/python3 -c 'import erfa'|almanac's tests: ERFA's reduction of the stars, from Python
build|python3-casacore|/usr/bin/python3 -c 'import casacore.measures'|almanac's tests and the ephemeris' fixtures: JPL DE405 through casacore
build|casacore-data-jpl-de405|[ -d /usr/share/casacore/data/ephemerides/DE405 ]|almanac's tests and the ephemeris' fixtures: JPL DE405
build|librsvg2-bin|command -v rsvg-convert|the picture tests: the SVG rendered
build|imagemagick|command -v compare|the picture tests: renderings compared
build|fonts-dejavu-core|[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ]|the picture tests: the fonts of the reference images
build|python3-fonttools|/usr/bin/python3 -c 'import fontTools'|the picture tests: the label boxes of the SVGs measured with the font's metrics
build|bash-completion|[ -f /usr/share/bash-completion/bash_completion ]|the completion test: the installed completions, loaded as bash-completion loads them
build|lintian|command -v lintian|the package test: Debian's policy checks
build|devscripts|command -v hardening-check|the package test: hardening-check on every program
extra|strace|command -v strace|the fault tests: failing system calls
extra|astronomical-almanac|command -v aa|starcat's second oracle for apparent places
extra|time|[ -x /usr/bin/time ]|the fault tests: peak memory
extra|libcap2-bin|command -v capsh|the fault tests: permissions denied to root
extra|acl|command -v setfacl|the fault tests: ACLs kept by a save
extra|attr|command -v setfattr|the fault tests: extended attributes kept by a save
extra|gnumeric|command -v ssconvert|the spreadsheet test: starcat's CSV through Gnumeric's ssconvert
extra|libreoffice-calc-nogui|command -v soffice && [ -f /usr/lib/libreoffice/program/libscfiltlo.so ]|the spreadsheet test: starcat's CSV through headless LibreOffice
extra|clang|command -v clang++|the fuzz tests (libFuzzer)
extra|libclang-rt-14-dev|compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'|the fuzz tests: libFuzzer's runtime
bench|libbenchmark-dev|[ -f /usr/include/benchmark/benchmark.h ]|`make bench`
fixtures|astronomical-almanac|command -v aa|the ephemeris' fixtures (tests/ephemeris/make_fixtures.py): `aa`
EOF
}

# The README's list.
List() {
  echo "| package | what needs it |"
  echo "|---|---|"
  Table | while IFS='|' read -r when package _ what; do
    case $when in
      extra) what="$what (optional outside CI)" ;;
      bench) what="$what (optional)" ;;
      fixtures) what="$what (\`tools/deps.sh fixtures\`)" ;;
    esac
    echo "| $package | $what |"
  done
}

case ${1:-} in
  --list)
    List
    exit 0
    ;;
  --update-readme)
    readme=$(dirname "$0")/../README.md
    List >"$readme.deps"
    awk -v deps="$readme.deps" '
      /^<!-- deps: / { print; while ((getline line < deps) > 0) print line; skip = 1; next }
      /^<!-- end deps -->/ { skip = 0 }
      !skip { print }' "$readme" >"$readme.new" && mv "$readme.new" "$readme"
    rm -f "$readme.deps"
    exit 0
    ;;
esac

missing=()
optional=()
while IFS='|' read -r when package check _; do
  case $when in bench | fixtures) [ "$when" = "${1:-}" ] || continue ;; esac
  eval "$check" >/dev/null 2>&1 && continue
  if [ "$when" = extra ]; then optional+=("$package"); else missing+=("$package"); fi
done < <(Table)

if [ ${#optional[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    missing+=("${optional[@]}")
  else
    echo "Note: without ${optional[*]} some fault and fuzz tests are skipped" \
      "(as root: apt-get install ${optional[*]})." >&2
  fi
fi
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The spreadsheets alone without what they recommend (a desktop's worth of
  # packages that no test uses).
  lean=() rest=()
  for package in "${missing[@]}"; do
    case $package in
      gnumeric | libreoffice-calc-nogui) lean+=("$package") ;;
      *) rest+=("$package") ;;
    esac
  done
  apt-get update -qq || exit 1
  if [ ${#rest[@]} -gt 0 ]; then apt-get install -y -qq "${rest[@]}" || exit 1; fi
  if [ ${#lean[@]} -gt 0 ]; then
    apt-get install -y -qq --no-install-recommends "${lean[@]}" || exit 1
  fi
  exit 0
fi
echo "Missing build or test dependencies. Install them, as root, with:" >&2
echo "  apt-get install ${missing[*]}" >&2
exit 1
