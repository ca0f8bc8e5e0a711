#!/usr/bin/env python3
"""Checks that Windows modules carry the crash dialogs' bitmaps: reads each
module's resource directory itself and compares every RT_BITMAP entry with
the .bmp file it was made from (the file less its 14-byte file header).

check_bitmaps.py --bitmaps DIR MODULE...
"""
import argparse
import os
import struct
import sys

RT_BITMAP = 2
EXPECTED = {
    "BB_ERROR": "error.bmp",
    "BB_DLL": "dll.bmp",
    "BB_BPL": "bpl.bmp",
    "BB_VCL": "vcl.bmp",
    "BB_PAS": "pas.bmp",
    "BB_PLUS": "plus.bmp",
    "BB_MINUS": "minus.bmp",
}


def sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
    count = struct.unpack_from("<H", data, pe + 6)[0]
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    dirs = opt + (96 if magic == 0x10B else 112)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, dirs + 2 * 8)
    table = opt + opt_size
    result = []
    for i in range(count):
        vsize, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        result.append((rva, max(vsize, raw_size), raw))
    return rsrc_rva, rsrc_size, result


def resources(path):
    """{(type, name): bytes} of the module's resources."""
    data = open(path, "rb").read()
    rsrc_rva, rsrc_size, secs = sections(data)
    if not rsrc_rva:
        return {}

    def at(rva):
        for start, size, raw in secs:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("rva %#x outside the sections" % rva)

    base = at(rsrc_rva)

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, base + offset + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
            if name & 0x80000000:
                o = base + (name & 0x7FFFFFFF)
                n = struct.unpack_from("<H", data, o)[0]
                name = data[o + 2:o + 2 + 2 * n].decode("utf-16-le")
            yield name, target

    found = {}
    for rtype, t in entries(0):
        for rname, n in entries(t & 0x7FFFFFFF):
            for _, leaf in entries(n & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                found[(rtype, rname)] = data[at(rva):at(rva) + size]
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bitmaps", required=True)
    ap.add_argument("modules", nargs="+")
    args = ap.parse_args()
    failures = 0
    for module in args.modules:
        found = resources(module)
        for name, file in EXPECTED.items():
            want = open(os.path.join(args.bitmaps, file), "rb").read()[14:]
            got = found.get((RT_BITMAP, name))
            if got is None:
                print("%s: no bitmap %s" % (module, name))
                failures += 1
            elif got != want:
                print("%s: bitmap %s differs from %s" % (module, name, file))
                failures += 1
        print("%s: %d resources read" % (os.path.basename(module), len(found)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
