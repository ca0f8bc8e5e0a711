#!/usr/bin/env python3
"""Checks with objdump that a program exports the given names."""
import argparse
import re
import subprocess
import sys


def exported_names(objdump, path):
    out = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    names, in_table = set(), False
    for line in out.splitlines():
        if "[Ordinal/Name Pointer] Table" in line:
            in_table = True
            continue
        if in_table:
            m = re.match(r"\s*\[\s*\d+\]\s+(?:\+base\[\s*\d+\]\s+[0-9a-fA-F]+\s+)?(\S+)\s*$", line)
            if not m:
                if line.strip():
                    in_table = False
                continue
            names.add(m.group(1))
    return names


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--objdump", required=True)
    p.add_argument("program")
    p.add_argument("names", nargs="+")
    a = p.parse_args()
    names = exported_names(a.objdump, a.program)
    missing = [n for n in a.names if n not in names]
    if missing:
        print("not exported by %s: %s" % (a.program, ", ".join(missing)))
        print("exported: %s" % ", ".join(sorted(names)))
        return 1
    print("%s exports %s" % (a.program, ", ".join(a.names)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
