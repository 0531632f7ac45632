#!/bin/bash
# fuzz/seeds.sh OUT: fills OUT/TARGET with the seeds of each fuzz target, taken from the real drawings in
# $PLOTVANE_DRAWINGS. The seeds are copies of those files or of pieces of them, and stay outside the repository.
set -euo pipefail
out=$1
drawings=${PLOTVANE_DRAWINGS:?set PLOTVANE_DRAWINGS to the real drawings}
mkdir -p "$out"/{dxf,dwg,dwg-pages,shape-font,plot-style-table,mtext}

# Whole drawings under 300 kB: larger ones only slow the fuzzer down.
find "$drawings" -name '*.dxf' -size -300k -exec cp -t "$out/dxf" {} +
find "$drawings" -name '*.dwg' -size -300k -exec cp -t "$out/dwg" {} +
cp "$drawings"/support/*.shx "$out/shape-font"

python3 - "$drawings" "$out" <<'PY'
import pathlib, sys, zlib
drawings, out = map(pathlib.Path, sys.argv[1:])

# A plot style table's text follows a signature and three numbers.
for table in (drawings / 'support').glob('*.[cs]tb'):
    (out / 'plot-style-table' / table.name).write_bytes(zlib.decompress(table.read_bytes()[60:]))

# The packed data of the first page of each 2004-style DWG file, behind its page header; once for each scheme.
first_page = 0x120
for n, drawing in enumerate(sorted(drawings.rglob('*.dwg'))):
    data = drawing.read_bytes()
    if data[:6] in (b'AC1018', b'AC1024', b'AC1027') and len(data) > first_page:
        page = data[first_page:first_page + 0x2000]
        (out / 'dwg-pages' / f'{n}-r18').write_bytes(b'\0' + page)
        (out / 'dwg-pages' / f'{n}-r21').write_bytes(b'\1' + page)

# The contents of every multiline text of the text DXF files: the 3 groups, then the 1 group.
for drawing in drawings.rglob('*.dxf'):
    lines = drawing.read_bytes().decode('latin-1').splitlines()
    if not lines or lines[0].startswith('AutoCAD Binary DXF'):
        continue
    inside, parts, count = False, [], 0
    for code, value in zip(lines[0::2], lines[1::2]):
        code = code.strip()
        if code == '0':
            inside, parts = value.strip() == 'MTEXT', []
        elif inside and code in ('1', '3'):
            parts.append(value)
            if code == '1':
                count += 1
                name = f'{drawing.stem}-{count}'
                (out / 'mtext' / name).write_bytes(''.join(parts).encode('utf-8'))
PY
for target in "$out"/*; do echo "$(ls "$target" | wc -l) seeds in $target"; done
