"""Unpacks a WOFF 1.0 font into the plain sfnt (TrueType/OpenType) file it wraps.

The renderer behind rsvg-convert shapes text only from sfnt data, while the
bundled web fonts ship as WOFF. Usage: woff-to-ttf.py IN.woff OUT.ttf
"""

import struct
import sys
import zlib


def unpack(woff: bytes) -> bytes:
    signature, flavor, _length, table_count = struct.unpack_from(">4sIIH", woff, 0)
    if signature != b"wOFF":
        raise ValueError("not a WOFF 1.0 file")
    tables = []
    for index in range(table_count):
        tag, offset, packed_length, length, checksum = struct.unpack_from(">4sIIII", woff, 44 + 20 * index)
        data = woff[offset : offset + packed_length]
        if packed_length < length:
            data = zlib.decompress(data)
        if len(data) != length:
            raise ValueError(f"table {tag!r} unpacks to {len(data)} bytes, expected {length}")
        tables.append((tag, checksum, data))

    tables.sort(key=lambda table: table[0])
    power = 1
    while power * 2 <= table_count:
        power *= 2
    search_range = power * 16
    entry_selector = power.bit_length() - 1
    header = struct.pack(">IHHHH", flavor, table_count, search_range, entry_selector, table_count * 16 - search_range)

    records = b""
    body = b""
    offset = 12 + 16 * table_count
    for tag, checksum, data in tables:
        records += struct.pack(">4sIII", tag, checksum, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return header + records + body


if __name__ == "__main__":
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as handle:
        font = unpack(handle.read())
    with open(target, "wb") as handle:
        handle.write(font)
