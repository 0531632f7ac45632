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

SECTION_OF = {kind: 'ENTITIES' for kind in ('MULTILEADER', 'IMAGE', 'MLINE', 'PDFUNDERLAY', 'DWFUNDERLAY',
                                            'DGNUNDERLAY')}
SECTION_OF.update({kind: 'OBJECTS' for kind in ('DIMASSOC', 'BREAKDATA', 'PDFDEFINITION', 'DWFDEFINITION',
                                                'DGNDEFINITION')})
# Each multileader, image, multiline and underlay of the text DXF files on its own, in a file of just its version and that
# entity, and so each dimension association and underlay definition in an objects section: small inputs that reach their
# readers and drawing at once. Records of one kind with the same number of groups are taken once.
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
            entity = [(code, value)] if value in SECTION_OF else None
        elif entity is not None:
            entity.append((code, value))
    for entity in entities:
        if (entity[0][1], len(entity)) in seen:
            continue
        seen.add((entity[0][1], len(entity)))
        pairs = [('0', 'SECTION'), ('2', 'HEADER'), ('9', '$ACADVER'), ('1', version), ('0', 'ENDSEC'),
                 ('0', 'SECTION'), ('2', SECTION_OF[entity[0][1]]), *entity, ('0', 'ENDSEC'), ('0', 'EOF')]
        name = f'{drawing.stem}-{entity[0][1].lower()}-{len(seen)}.dxf'
        (out / 'dxf' / name).write_text(''.join(f'{code}\n{value}\n' for code, value in pairs), encoding='latin-1')

# No drawing here has an MPolygon: one of a bulged outline and a hole, with a pattern line and a gradient.
mpolygon = ['0', 'SECTION', '2', 'HEADER', '9', '$ACADVER', '1', 'AC1027', '0', 'ENDSEC', '0', 'SECTION', '2',
            'ENTITIES', '0', 'MPOLYGON', '8', '0', '100', 'AcDbEntity', '100', 'AcDbMPolygon', '70', '1', '10', '0',
            '20', '0', '30', '0', '210', '0', '220', '0', '230', '1', '2', 'MINE', '71', '0', '91', '2',
            '92', '2', '73', '0', '72', '1', '93', '4', '10', '0', '20', '0', '42', '0', '10', '10', '20', '0', '42',
            '0.5', '10', '10', '20', '10', '42', '0', '10', '0', '20', '10', '42', '0',
            '92', '2', '73', '0', '72', '0', '93', '3', '10', '2', '20', '2', '10', '4', '20', '2', '10', '3', '20', '4',
            '76', '2', '52', '30', '41', '1', '77', '0', '78', '1', '53', '30', '43', '0', '44', '0', '45', '0.5', '46',
            '0.5', '79', '2', '49', '0.5', '49', '-0.25', '63', '3', '11', '1', '21', '2', '99', '0', '450', '1', '451',
            '0', '460', '0', '461', '0', '452', '0', '462', '1', '453', '2', '463', '0', '63', '5', '463', '1', '63', '2',
            '470', 'LINEAR', '0', 'ENDSEC', '0', 'EOF']
(out / 'dxf' / 'generated-mpolygon.dxf').write_text('\n'.join(mpolygon) + '\n', encoding='latin-1')

# Nor text along an arc, nor RText: one of each kind of arc-aligned layout, and an RText of a file and of an expression.
arc_texts = ['0', 'SECTION', '2', 'HEADER', '9', '$ACADVER', '1', 'AC1015', '0', 'ENDSEC', '0', 'SECTION', '2',
             'ENTITIES']
for alignment, side, direction, reversed_ in ((1, 1, 1, 0), (2, 2, 2, 1), (3, 1, 2, 0), (4, 2, 1, 1)):
    arc_texts += ['0', 'ARCALIGNEDTEXT', '8', '0', '100', 'AcDbEntity', '100', 'AcDbArcAlignedText', '1',
                  'Text along, an arc', '10', '0', '20', '0', '30', '0', '40', '10', '42', '1', '43', '0.5', '44',
                  '0.25', '45', '1', '46', '2', '50', '200', '51', '20', '70', str(reversed_), '71', str(direction),
                  '72', str(alignment), '73', str(side), '76', '1', '210', '0', '220', '0', '230', '1']
for flags, contents in ((0, 'notes.txt'), (3, '$(getvar, dwgname)')):
    arc_texts += ['0', 'RTEXT', '8', '0', '100', 'AcDbEntity', '100', 'RText', '10', '5', '20', '5', '30', '0', '50',
                  '0.5', '40', '1', '70', str(flags), '1', contents]
arc_texts += ['0', 'ENDSEC', '0', 'EOF']
(out / 'dxf' / 'generated-arc-texts.dxf').write_text('\n'.join(arc_texts) + '\n', encoding='latin-1')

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
