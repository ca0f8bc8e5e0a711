"""Checks the call stack that callstack_probe prints against addr2line and
the symbol table of its twin that kept DWARF (debug_oracle.py says what
counts).

With the right password at least 98% of the entries of functions in our
sources named from the debug data must give unit, class, procedure and line
exactly, and the probe's
chain of calls must be among them in order. Without it, and with a wrong
one, every name must be shown enciphered ("?" and Base64 of as many bytes as
the name has letters), the lines unchanged.
"""
import argparse
import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import debug_oracle as oracle  # noqa: E402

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
REQUIRED_SHARE = 0.98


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
    for text in oracle.run(command).splitlines():
        fields = text.rstrip("\r").split("\t")
        if fields[0] == "MODULE":
            handle = int(fields[1], 16)
        elif fields[0] == "ENTRY":
            entries.append(Entry(fields[1:]))
    if handle is None:
        sys.exit("the probe printed no module handle")
    own = os.path.basename(args.probe).lower()
    return handle, [e for e in entries if e.detail == 4 and e.module.lower() == own]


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


def stored_names(entry):
    """The names as the debug data stores them: a unit without ".cpp"."""
    unit = entry.unit[:-4] if entry.unit.endswith(".cpp") and entry.unit.count(".") == 1 else entry.unit
    return (unit, entry.klass, entry.procedure)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--probe", "--dwarf", "--password", "--objdump", "--nm", "--addr2line", "--cxxfilt", "--wine-run",
                   "--sources"):
        parser.add_argument(option, required=True)
    parser.add_argument("--llvm-addr2line", default=None)
    args = parser.parse_args()

    handle, entries = run_probe(args, args.password)
    own = oracle.sources_under(args.sources)
    base = oracle.image_base(args.objdump, args.dwarf)
    symbols = oracle.Symbols(args.nm, args.cxxfilt, args.dwarf)
    where = {e.address: base + e.address - handle for e in entries}
    chains = oracle.inlining_chains(args.addr2line, args.cxxfilt, args.dwarf, sorted(set(where.values())))
    oracle.correct_innermost_files(chains, oracle.DecodedLines(args.objdump, args.dwarf), own,
                                   args.llvm_addr2line, args.dwarf)

    # Code of library functions keeps only the first line of its run in the
    # debug data: the entries of functions in our sources are compared.
    entries = [e for e in entries if chains.get(where[e.address]) and own(chains[where[e.address]][-1].path)]
    failures, matched = [], []
    for e in entries:
        a = where[e.address]
        expected = oracle.expected_names(chains.get(a), symbols.names[symbols.holding(a)], own)
        got = (e.unit, oracle.without_unnamed_namespace(e.klass), e.procedure, e.line)
        if got == expected:
            matched.append(e)
        else:
            failures.append("  %08X shown %s, expected %s" % (e.address, got, expected))
    share = len(matched) / len(entries) if entries else 0.0
    print("%d of %d entries of our functions named from the debug data agree with addr2line (%.1f%%)"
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
                                   for s, p in zip(e.names(), stored_names(plain) if plain else e.names())):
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
