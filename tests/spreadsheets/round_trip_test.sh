#!/usr/bin/env bash
# starcat's CSV through real spreadsheets: Gnumeric's ssconvert and headless
# LibreOffice read the export and write it again, unedited, then (LibreOffice
# in a French locale, with semicolons and decimal commas) with one cell
# edited in the document; import must give back every byte of the catalogue,
# but for the edited cell. The catalogue holds an all-zero record and one
# whose bytes are all decimal digits in hex, which a spreadsheet would turn
# into a number if the raw column were bare digits. Each spreadsheet that is
# not installed is skipped (exit 77 when none is).
source "$(dirname "$0")/../support/lib.sh"

starcat=$SXT_BIN/starcat
cd "$SXT_TMP" || fail "no scratch directory"
cp "$SXT_DATA/STARS.SXT" STARS.SXT
head -c 41 /dev/zero >>STARS.SXT                                     # record 61: all zero
printf '\x10Zz              \x81\x11\x11\x11\x11\x11\x82\x22\x22\x22\x22\x22\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >>STARS.SXT
python3 - <<'PY' >>STARS.SXT || fail "fixture"
import sys
# record 63: its hex has digits only (letters A-I and P-Y are 41-49 and 50-59)
sys.stdout.buffer.write(bytes([0x10]) + b'ABCDEFGHIPQRSTUV' + bytes([0x99] * 24))
PY
cp STARS.SXT original.SXT
export HOME=$SXT_TMP/home  # LibreOffice's profile
mkdir -p "$HOME"

ran=0
# import_check CSV WHAT [EXPECTED]: imports CSV into a copy and compares.
import_check() {
  cp original.SXT back.SXT
  "$starcat" import "$1" back.SXT >import.log 2>&1 || fail "$2: import: $(cat import.log)"
  cmp -s back.SXT "${3:-original.SXT}" ||
    fail "$2: the catalogue differs: $(cmp -l back.SXT "${3:-original.SXT}" | head -5)"
  echo "$2: ok"
}

"$starcat" export STARS.SXT >en.csv || fail "export"
"$starcat" export --separator ';' STARS.SXT >fr.csv || fail "export --separator ';'"

if command -v ssconvert >/dev/null 2>&1; then
  ssconvert --export-type=Gnumeric_stf:stf_csv en.csv gnumeric.csv >ssconvert.log 2>&1 ||
    fail "ssconvert: $(cat ssconvert.log)"
  import_check gnumeric.csv "Gnumeric"
  ran=1
fi

if command -v soffice >/dev/null 2>&1; then
  soffice --headless --infilter='CSV:44,34,76,1' \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir lo en.csv >lo.log 2>&1 ||
    fail "LibreOffice: $(cat lo.log)"
  import_check lo/en.csv "LibreOffice"

  # In a French locale: the semicolons and decimal commas read back, unedited.
  LANG=fr_FR.UTF-8 soffice --headless --infilter='CSV:59,34,76,1,,1036' \
    --convert-to 'csv:Text - txt - csv (StarCalc):59,34,76,1' --outdir lofr fr.csv >lo.log 2>&1 ||
    fail "LibreOffice, French: $(cat lo.log)"
  grep -q '^5;"Achernar        ";-57,2' lofr/fr.csv || fail "not the French dialect: $(head -7 lofr/fr.csv)"
  import_check lofr/fr.csv "LibreOffice in French"

  # One cell edited in the document: record 5's dec1 becomes -57.5.
  LANG=fr_FR.UTF-8 soffice --headless --infilter='CSV:59,34,76,1,,1036' --convert-to fods \
    --outdir doc fr.csv >lo.log 2>&1 || fail "LibreOffice to a document: $(cat lo.log)"
  /usr/bin/python3 - doc/fr.fods <<'PY' || fail "editing the document"
import sys
from lxml import etree
ns = {'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
      'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
      'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0'}
doc = etree.parse(sys.argv[1])
row = doc.findall('.//table:table-row', ns)[6]          # the header, then records 0 to 5
cell = row.findall('table:table-cell', ns)[2]           # dec1
cell.set('{%s}value' % ns['office'], '-57.5')
for p in cell.findall('text:p', ns):
    p.text = '-57,5'
doc.write(sys.argv[1], xml_declaration=True, encoding='UTF-8')
PY
  LANG=fr_FR.UTF-8 soffice --headless \
    --convert-to 'csv:Text - txt - csv (StarCalc):59,34,76,1' --outdir edited doc/fr.fods >lo.log 2>&1 ||
    fail "LibreOffice, edited: $(cat lo.log)"
  /usr/bin/python3 - <<'PY' || fail "expected catalogue"
import struct
b = bytearray(open('original.SXT', 'rb').read())
# -57.5 as a six-byte real: exponent 129 + 5, fraction 57.5 / 32 - 1, sign bit set
f = round((57.5 / 32 - 1) * 2**39)
b[41 * 5 + 17:41 * 5 + 23] = bytes([134]) + (f | 1 << 39).to_bytes(5, 'little')
open('expected.SXT', 'wb').write(b)
PY
  import_check edited/fr.csv "LibreOffice in French, one cell edited" expected.SXT
  ran=1
fi
[ "$ran" = 1 ] || { echo "no spreadsheet installed: skipped"; exit 77; }
