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

# A DXF file's lines end at a line feed alone: values may hold other characters that Python takes for line ends.
def dxf_lines(drawing):
    return [line.removesuffix('\r') for line in drawing.read_bytes().decode('latin-1').split('\n')]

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

# Each multileader, image and multiline of the text DXF files on its own, in a file of just its version and that entity: small
# inputs that reach their readers and drawing at once. Entities with the same number of groups are taken once.
for drawing in drawings.rglob('*.dxf'):
    lines = dxf_lines(drawing)
    if not lines or lines[0].startswith('AutoCAD Binary DXF'):
        continue
    pairs = [(code.strip(), value.strip()) for code, value in zip(lines[0::2], lines[1::2])]
    version = next((pairs[i + 1][1] for i, pair in enumerate(pairs[:-1]) if pair == ('9', '$ACADVER')), 'AC1027')
    entities, entity, seen = [], None, set()
    for code, value in pairs:
        if code == '0':
            if entity:
                entities.append(entity)
            entity = [(code, value)] if value in ('MULTILEADER', 'IMAGE', 'MLINE') else None
        elif entity is not None:
            entity.append((code, value))
    for entity in entities:
        if (entity[0][1], len(entity)) in seen:
            continue
        seen.add((entity[0][1], len(entity)))
        pairs = [('0', 'SECTION'), ('2', 'HEADER'), ('9', '$ACADVER'), ('1', version), ('0', 'ENDSEC'),
                 ('0', 'SECTION'), ('2', 'ENTITIES'), *entity, ('0', 'ENDSEC'), ('0', 'EOF')]
        name = f'{drawing.stem}-{entity[0][1].lower()}-{len(seen)}.dxf'
        (out / 'dxf' / name).write_text(''.join(f'{code}\n{value}\n' for code, value in pairs), encoding='latin-1')

# The contents of every multiline text of the text DXF files: the 3 groups, then the 1 group.
for drawing in drawings.rglob('*.dxf'):
    lines = dxf_lines(drawing)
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
