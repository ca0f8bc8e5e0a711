#!/usr/bin/env python3
"""Reads and makes tar.gz archives with Python's tarfile, for the tests that
check our archives against other tools.

  tgz_tools.py list ARCHIVE          one line per member: name (hex) size mtime type md5
  tgz_tools.py make ARCHIVE FORMAT DIR   archive DIR's contents (gnu, pax or ustar)
  tgz_tools.py hostile ARCHIVE       members that try to leave the folder
"""
import hashlib
import io
import os
import sys
import tarfile


def list_members(path):
    # latin-1 gives back every name byte as it is stored.
    with tarfile.open(path, "r:gz", encoding="latin-1") as tar:
        for m in tar.getmembers():
            data = tar.extractfile(m).read() if m.isfile() else b""
            print(m.name.encode("latin-1").hex(), m.size, m.mtime, m.type.decode(),
                  hashlib.md5(data).hexdigest())


def make(path, fmt, folder):
    formats = {"gnu": tarfile.GNU_FORMAT, "pax": tarfile.PAX_FORMAT, "ustar": tarfile.USTAR_FORMAT}
    with tarfile.open(path, "w:gz", format=formats[fmt]) as tar:
        for name in sorted(os.listdir(folder)):
            tar.add(os.path.join(folder, name), arcname=name)


def hostile(path):
    def add(tar, name, data=b"evil", kind=tarfile.REGTYPE, link=""):
        info = tarfile.TarInfo(name)
        info.type = kind
        info.linkname = link
        info.size = len(data) if kind == tarfile.REGTYPE else 0
        tar.addfile(info, io.BytesIO(data) if kind == tarfile.REGTYPE else None)

    with tarfile.open(path, "w:gz", format=tarfile.GNU_FORMAT) as tar:
        add(tar, "../escaped-parent.txt")
        add(tar, "/tmp/escaped-absolute.txt")
        add(tar, "sub/../../escaped-via-sub.txt")
        add(tar, "../" * 3 + "x" * 120 + "/escaped-long.txt")
        add(tar, "link", kind=tarfile.SYMTYPE, link="..")
        add(tar, "link/escaped-via-link.txt")
        add(tar, "hard", kind=tarfile.LNKTYPE, link="../escaped-parent.txt")
        add(tar, "kept.txt", b"kept")


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "list":
        list_members(sys.argv[2])
    elif command == "make":
        make(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "hostile":
        hostile(sys.argv[2])
    else:
        sys.exit("unknown command " + command)
