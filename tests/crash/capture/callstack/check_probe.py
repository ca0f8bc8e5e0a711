#!/usr/bin/env python3
"""Checks the call stack that callstack_probe prints against the truth of
its twin that kept DWARF: file and line from objdump's decoded line table,
the enclosing function from addr2line (outermost of an inlining chain).

With the right password at least 90% of the entries named from the debug
data must give unit, class, procedure and line exactly, and the probe's
chain of calls must be among them in order. Without it, and with a wrong
one, every name must be shown enciphered ("?" and Base64 of as many bytes as
the name has letters), the lines unchanged.
"""
import argparse
import base64
import bisect
import os
import re
import subprocess
import sys

# The probe's chain, innermost call first: unit, class, procedure.
CHAIN = [
    ("probe_main_win.cpp", "(anonymous namespace)", "PrintStack"),
    ("probe_main_win.cpp", "", "ChainLast"),
    ("probe_chain_win.cpp", "probe", "Deep"),
    ("probe_main_win.cpp", "TProbeWorker", "Step"),
    ("probe_chain_win.cpp", "TProbeWorker", "Run"),
    ("probe_chain_win.cpp", "", "ChainFirst"),
    ("probe_main_win.cpp", "", "main"),
]
REQUIRED_SHARE = 0.90
SYSTEM_HEADERS = "/usr/"


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), result.stderr.decode("latin-1")))
    return result.stdout.decode("latin-1")


class Entry:
    def __init__(self, fields):
        self.address = int(fields[0], 16)
        self.detail = int(fields[1])
        self.module, self.unit, self.klass, self.procedure = fields[2:6]
        self.line = int(fields[6])

    def names(self):
        return (self.unit, self.klass, self.procedure)


def run_probe(args, password):
    command = [args.wine_run, args.probe] + ([password] if password else [])
    entries, handle = [], None
    for text in run(command).splitlines():
        fields = text.rstrip("\r").split("\t")
        if fields[0] == "MODULE":
            handle = int(fields[1], 16)
        elif fields[0] == "ENTRY":
            entries.append(Entry(fields[1:]))
    if handle is None:
        sys.exit("the probe printed no module handle")
    own = os.path.basename(args.probe).lower()
    return handle, [e for e in entries if e.detail == 4 and e.module.lower() == own]


def image_base(args):
    m = re.search(r"ImageBase\s+([0-9a-fA-F]+)", run([args.objdump, "-p", args.dwarf]))
    return int(m.group(1), 16)


def line_table(args):
    """Sequences of (address, path, line) rows with their end, as the line
    program gives them; of several rows at one address the last counts."""
    sequences, rows, path = [], [], ""
    for text in run([args.objdump, "--dwarf=decodedline", args.dwarf]).splitlines():
        text = text.rstrip()
        if not text or text.startswith("File name") or text.startswith("Contents of"):
            continue
        if text.endswith(":") and " " not in text:
            path = text[:-1]
            continue
        parts = text.split()
        if len(parts) < 3 or not parts[2].startswith("0x"):
            continue
        address = int(parts[2], 16)
        if parts[1] == "-":
            if rows and address > rows[0][0]:
                sequences.append((rows, address))
            rows = []
            continue
        if not parts[1].isdigit():
            continue
        if rows and rows[-1][0] == address:
            rows.pop()
        rows.append((address, path or parts[0], int(parts[1])))
    return sequences


def source_truth(sequences):
    """A function of an address giving (unit, line), or None where the debug
    data has no line: code of the system's headers counts as the program line
    before it; a run of only such code keeps its first row."""
    starts = sorted((rows[0][0], i) for i, (rows, _) in enumerate(sequences))
    keys = [s for s, _ in starts]

    def truth(address):
        at = bisect.bisect_right(keys, address) - 1
        if at < 0:
            return None
        rows, end = sequences[starts[at][1]]
        if address >= end:
            return None
        if all(p.startswith(SYSTEM_HEADERS) for _, p, _ in rows):
            return (os.path.basename(rows[0][1]), rows[0][2])
        i = bisect.bisect_right([a for a, _, _ in rows], address) - 1
        while i >= 0 and rows[i][1].startswith(SYSTEM_HEADERS):
            i -= 1
        if i < 0:
            return None
        return (os.path.basename(rows[i][1]), rows[i][2])

    return truth


def split_function(name):
    """"ns::TClass::Method(int) const" -> ("ns::TClass", "Method")."""
    name = re.sub(r" \[clone [^\]]*\]", "", name).strip()
    for suffix in (" const", " volatile", " &&", " &"):
        while name.endswith(suffix):
            name = name[: -len(suffix)]
    if name.endswith(")"):
        depth = 0
        for i in range(len(name) - 1, -1, -1):
            depth += {")": 1, "(": -1}.get(name[i], 0)
            if depth == 0:
                name = name[:i]
                break
    parts, depth, start = [], 0, 0
    i = 0
    while i < len(name):
        c = name[i]
        depth += 1 if c in "<({[" else -1 if c in ">)}]" else 0
        if depth == 0 and name.startswith("::", i):
            parts.append(name[start:i])
            start = i + 2
            i += 1
        i += 1
    parts.append(name[start:])
    klass = "::".join(parts[:-1]).replace(".", "_")
    return klass, parts[-1].replace(".", "_")


def functions(args, addresses):
    """The outermost function of each address, demangled."""
    if not addresses:
        return {}
    listing = run([args.addr2line, "-a", "-f", "-i", "-e", args.dwarf] + ["0x%x" % a for a in addresses])
    demangled = subprocess.run([args.cxxfilt, "-n"], input=listing.encode("latin-1"),
                               stdout=subprocess.PIPE, check=True).stdout.decode("latin-1")
    result, current, lines = {}, None, demangled.splitlines()
    i = 0
    while i < len(lines):
        if re.fullmatch(r"0x[0-9a-fA-F]+", lines[i].strip()):
            current = int(lines[i], 16)
            i += 1
            continue
        result[current] = lines[i]  # each later one encloses the one before
        i += 2
    return result


def without_unnamed_namespace(klass):
    """addr2line names a function of an unnamed namespace without its scope,
    the symbol table with "(anonymous namespace)": the same function."""
    return "::".join(p for p in klass.split("::") if p != "(anonymous namespace)")


def enciphered(shown, plain=None):
    """Whether a shown name is enciphered: each dotted part "?" and Base64,
    of as many bytes as the plain name's part has letters when it is known."""
    if shown == "":
        return plain in (None, "")
    shown_parts = shown.split(".")
    plain_parts = plain.split(".") if plain is not None else [None] * len(shown_parts)
    if len(shown_parts) != len(plain_parts):
        return False
    for s, p in zip(shown_parts, plain_parts):
        if not s.startswith("?"):
            return False
        try:
            raw = base64.b64decode(s[1:], validate=True)
        except ValueError:
            return False
        if p is not None and len(raw) != len(p):
            return False
    return True


def main():
    parser = argparse.ArgumentParser()
    for option in ("--probe", "--dwarf", "--password", "--objdump", "--addr2line", "--cxxfilt", "--wine-run"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    handle, entries = run_probe(args, args.password)
    base = image_base(args)
    truth = source_truth(line_table(args))
    where = {e.address: base + e.address - handle for e in entries}
    names = functions(args, sorted(set(where.values())))

    failures, matched = [], []
    for e in entries:
        source = truth(where[e.address])
        function = names.get(where[e.address], "??")
        expected = None if source is None else (source[0],) + split_function(function) + (source[1],)
        got = e.names() + (e.line,)
        if expected is not None:
            got = (got[0], without_unnamed_namespace(got[1])) + got[2:]
            expected = (expected[0], without_unnamed_namespace(expected[1])) + expected[2:]
        if got == expected:
            matched.append(e)
        else:
            failures.append("  %08X shown %s, DWARF says %s" % (e.address, got, expected))
    share = len(matched) / len(entries) if entries else 0.0
    print("%d of %d entries named from the debug data match the DWARF truth (%.1f%%)"
          % (len(matched), len(entries), 100 * share))
    for f in failures:
        print(f)
    ok = bool(entries) and share >= REQUIRED_SHARE

    # The chain, as call sites, each one exact.
    calls = [e.names() for e in matched]
    at = 0
    for link in CHAIN:
        if link not in calls[at:]:
            print("the chain's call from %s is missing or wrong" % (link,))
            ok = False
            break
        at = calls.index(link, at) + 1

    # The stacks differ a little from run to run (stale values); the entries
    # at the same address must differ only in that their names are hidden.
    by_address = {e.address: e for e in entries}
    chain_calls = {e.address for e in matched if e.names() in CHAIN}
    for password in ("", "wrong"):
        _, hidden = run_probe(args, password)
        bad = 0
        for e in hidden:
            plain = by_address.get(e.address)
            same = plain is None or e.line == plain.line
            if not same or not all(enciphered(s, p if plain else None)
                                   for s, p in zip(e.names(), plain.names() if plain else e.names())):
                bad += 1
                if bad <= 5:
                    print("  with password %r: %08X shows %s" % (password, e.address, e.names()))
        missing = chain_calls - {e.address for e in hidden}
        print("with password %r: %d entries, %d not shown enciphered, %d calls of the chain missing"
              % (password, len(hidden), bad, len(missing)))
        ok = ok and bad == 0 and not missing
    print("PASSED" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
