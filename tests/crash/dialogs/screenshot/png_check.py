#!/usr/bin/env python3
"""Reads a PNG file with Python's own zlib, struct and binascii and prints
what it holds, one fact a line: "signature 0|1", "chunk TYPE LENGTH CRC_OK"
for each chunk in order, "ihdr W H DEPTH TYPE COMPRESSION FILTER INTERLACE",
"plte HEX", "trailing N" (bytes after the last chunk), "complete 0|1" (the
zlib stream of the IDAT chunks ends exactly at their end), "level N" (the
compression level the zlib header names, 0-3) and "raw HEX" (the
decompressed image data)."""
import binascii
import struct
import sys
import zlib


def read(path):
    data = open(path, "rb").read()
    out = {"signature_ok": data[:8] == b"\x89PNG\r\n\x1a\n", "chunks": []}
    pos = 8
    idat = b""
    while pos < len(data):
        length, = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        out["chunks"].append({"type": kind.decode("latin-1"), "length": length,
                              "crc_ok": binascii.crc32(kind + body) & 0xFFFFFFFF == crc})
        if kind == b"IHDR":
            w, h, depth, ctype, comp, filt, inter = struct.unpack(">IIBBBBB", body)
            out["ihdr"] = {"width": w, "height": h, "depth": depth, "colour_type": ctype,
                           "compression": comp, "filter": filt, "interlace": inter}
        elif kind == b"PLTE":
            out["plte"] = body.hex()
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    out["trailing_bytes"] = len(data) - pos
    d = zlib.decompressobj()
    raw = d.decompress(idat)
    out["stream_complete"] = d.eof and not d.unused_data
    out["header_byte"] = idat[:2].hex()
    out["raw"] = raw.hex()
    return out


if __name__ == "__main__":
    r = read(sys.argv[1])
    print("signature %d" % r["signature_ok"])
    for c in r["chunks"]:
        print("chunk %s %d %d" % (c["type"], c["length"], c["crc_ok"]))
    if "ihdr" in r:
        i = r["ihdr"]
        print("ihdr %d %d %d %d %d %d %d" % (i["width"], i["height"], i["depth"], i["colour_type"],
                                             i["compression"], i["filter"], i["interlace"]))
    print("plte %s" % r.get("plte", ""))
    print("trailing %d" % r["trailing_bytes"])
    print("complete %d" % r["stream_complete"])
    print("level %d" % (int(r["header_byte"][2:4], 16) >> 6))
    print("raw %s" % r["raw"])
