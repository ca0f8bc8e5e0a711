#!/usr/bin/env python3
"""Reads an XML file with Python's own parser and prints every element, one a
line: two blanks per level, the tag, then its attributes in document order as
name=value with CR and LF written as \\r and \\n. Text values follow a "#".
Exits non-zero (parser's message on stderr) when the file is not well-formed."""
import sys
import xml.etree.ElementTree as ET


def show(v):
    return v.replace("\r", "\\r").replace("\n", "\\n")


def dump(e, depth, out):
    line = "  " * depth + e.tag
    for k, v in e.attrib.items():
        line += " %s=%s" % (k, show(v))
    if e.text and e.text.strip():
        line += " #" + show(e.text)
    out.append(line)
    for c in e:
        dump(c, depth + 1, out)


root = ET.parse(sys.argv[1]).getroot()
out = []
dump(root, 0, out)
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
