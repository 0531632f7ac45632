#!/usr/bin/env python3
"""Damages every R13 to R2000 DWG file of a folder in five ways and recovers each copy with drawing-dump --recover.

    damaged-dwg-recovery.py DRAWING_DUMP DRAWINGS_FOLDER [WORK_FOLDER]

The five copies of a file: one byte flipped a third of the way into the object map; the file header's CRC flipped;
one byte flipped 100 bytes into the header variables; one byte flipped halfway between the end of the classes and the
object map; the first 60 % of the file only. The copies are written to WORK_FOLDER (a temporary folder by default) and
never beside the drawings.

A copy passes when the recovery exits with 0 and gives enough of the intact file's model-space entities: all of them
for the map and CRC copies, 90 % for the header and object copies, any number for the truncated one. A truncated copy
that keeps no object record at all holds no drawing: it passes when the recovery fails. One line per copy, then the
counts.
"""

import os
import struct
import subprocess
import sys
import tempfile

R13_TO_R2000 = (b"AC1012", b"AC1014", b"AC1015")
LOCATOR_COUNT_AT = 0x15
LOCATORS_AT = 0x19
LOCATOR_SIZE = 9
HEADER_LOCATOR, CLASSES_LOCATOR, OBJECT_MAP_LOCATOR = 0, 1, 2
HEADER_OFFSET = 100
TRUNCATED_SHARE = 0.6
TIMEOUT_SECONDS = 120

# The share of the intact file's entities that each kind of damage must keep.
REQUIRED_SHARE = {"map": 1.0, "crc": 1.0, "header": 0.9, "objects": 0.9, "truncated": 0.0}


def locators(data):
    count = struct.unpack_from("<I", data, LOCATOR_COUNT_AT)[0]
    found = {}
    for i in range(count):
        number, address, size = struct.unpack_from("<BII", data, LOCATORS_AT + i * LOCATOR_SIZE)
        found[number] = (address, size)
    return found, LOCATORS_AT + count * LOCATOR_SIZE


def modular_char(data, at, signed):
    """A number in 7-bit groups, lowest first, each byte but the last with its high bit set; the signed form keeps
    the sign in bit 6 of its last byte. Returns the number and the offset after it."""
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        if byte & 0x80:
            value |= (byte & 0x7F) << shift
            shift += 7
            continue
        if signed and byte & 0x40:
            return -(value | (byte & 0x3F) << shift), at
        return value | (byte & (0x3F if signed else 0x7F)) << shift, at


def first_object_offset(data):
    """The smallest record offset of the object map: runs of a big-endian size, then pairs of handle and offset
    steps, then a CRC."""
    at, _ = locators(data)[0][OBJECT_MAP_LOCATOR]
    smallest = len(data)
    while True:
        size = data[at] << 8 | data[at + 1]
        end, at, offset = at + size, at + 2, 0
        while at < end:
            _, at = modular_char(data, at, False)
            step, at = modular_char(data, at, True)
            offset += step
            smallest = min(smallest, offset)
        at = end + 2
        if size <= 2:
            return smallest


def flipped(data, offset):
    copy = bytearray(data)
    copy[offset] ^= 0xFF
    return bytes(copy)


def damaged_copies(data):
    found, crc_at = locators(data)
    header = found[HEADER_LOCATOR]
    classes = found[CLASSES_LOCATOR]
    object_map = found[OBJECT_MAP_LOCATOR]
    between = (classes[0] + classes[1] + object_map[0]) // 2
    return {
        "map": flipped(data, object_map[0] + object_map[1] // 3),
        "crc": flipped(data, crc_at),
        "header": flipped(data, header[0] + HEADER_OFFSET),
        "objects": flipped(data, between),
        "truncated": data[: int(len(data) * TRUNCATED_SHARE)],
    }


def entity_count(dump, path, recover):
    command = [dump, "--recover", path] if recover else [dump, path]
    try:
        run = subprocess.run(command, capture_output=True, timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    if run.returncode != 0:
        return None, run.stderr.decode(errors="replace").strip().splitlines()[-1:]
    return run.stdout.count(b"\n"), ""


def dwg_files(folder):
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            path = os.path.join(root, name)
            if name.lower().endswith(".dwg"):
                with open(path, "rb") as file:
                    if file.read(6) in R13_TO_R2000:
                        yield path


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    dump, folder = sys.argv[1], sys.argv[2]
    work = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="damaged-dwg-")
    exits = passes = total = 0
    for path in sorted(dwg_files(folder)):
        intact, _ = entity_count(dump, path, False)
        with open(path, "rb") as file:
            data = file.read()
        for kind, copy in damaged_copies(data).items():
            copy_path = os.path.join(work, f"{kind}-{os.path.basename(path)}")
            with open(copy_path, "wb") as file:
                file.write(copy)
            count, reason = entity_count(dump, copy_path, True)
            total += 1
            holds_nothing = kind == "truncated" and first_object_offset(data) >= len(copy)
            if holds_nothing:
                good = count is None and "Recovery failed" in str(reason)
            else:
                good = count is not None and intact is not None and count >= REQUIRED_SHARE[kind] * intact
            exits += count is not None or holds_nothing
            passes += good
            shown = "failed" if count is None else f"{count}/{intact}"
            print(f"{'pass' if good else 'FAIL'}\t{kind}\t{shown}\t{os.path.relpath(path, folder)}\t{reason}")
    print(f"exit 0 (or a failure where nothing is left): {exits} of {total}; enough entities: {passes} of {total}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
