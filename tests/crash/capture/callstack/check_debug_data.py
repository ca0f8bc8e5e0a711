#!/usr/bin/env python3
"""Checks the names that a program's own debug data gives for its code.

Several instructions of every function part in our sources (split-off parts
such as ".cold" included) are looked up in the shipped, stripped program by
the reporter's own lookup (callstack_lookup, under Wine), and compared with
addr2line and the symbol table of the program's twin that kept its DWARF
(debug_oracle.py says what counts). At least 98% must agree on unit, line,
class and procedure. The misses are printed by kind.
"""
import argparse
import collections
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import debug_oracle as oracle  # noqa: E402

REQUIRED_SHARE = 0.98


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def sample(symbols, addresses, per_part):
    """Up to per_part instructions of each symbol's extent, spread evenly,
    its first among them."""
    by_part = collections.defaultdict(list)
    for a in addresses:
        i = symbols.holding(a)
        if i >= 0 and symbols.functions[i]:
            by_part[i].append(a)
    picked = {}
    for i, insns in by_part.items():
        n = min(per_part, len(insns))
        picked[i] = sorted({insns[round(k * (len(insns) - 1) / max(n - 1, 1))] for k in range(n)})
    return picked


def look_up(args, addresses):
    """Our names: address -> (detail, unit, class, procedure, line)."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write("".join("%08X\n" % a for a in addresses))
        listing = f.name
    try:
        command = [args.wine_run, args.lookup, windows_path(args.program), windows_path(listing)]
        if args.password:
            command.append(args.password)
        out = oracle.run(command)
    finally:
        os.unlink(listing)
    result = {}
    for text in out.splitlines():
        fields = text.rstrip("\r").split("\t")
        if len(fields) == 6:
            result[int(fields[0], 16)] = (int(fields[1]), fields[2], fields[3], fields[4], int(fields[5]))
    return result


def main():
    parser = argparse.ArgumentParser()
    for option in ("--program", "--dwarf", "--lookup", "--wine-run", "--objdump", "--nm", "--addr2line",
                   "--cxxfilt", "--sources"):
        parser.add_argument(option, required=True)
    parser.add_argument("--password", default="")
    parser.add_argument("--llvm-addr2line", default=None)
    parser.add_argument("--per-part", type=int, default=6)
    parser.add_argument("--examples", type=int, default=8)
    args = parser.parse_args()

    own = oracle.sources_under(args.sources)
    symbols = oracle.Symbols(args.nm, args.cxxfilt, args.dwarf)
    picked = sample(symbols, oracle.instructions(args.objdump, args.dwarf), args.per_part)
    chains = oracle.inlining_chains(args.addr2line, args.cxxfilt, args.dwarf,
                                    sorted(a for insns in picked.values() for a in insns))
    corrected, unknown = oracle.correct_innermost_files(chains, oracle.DecodedLines(args.objdump, args.dwarf), own,
                                                        args.llvm_addr2line, args.dwarf)
    # Parts in our sources: addr2line puts some sampled address of theirs in
    # a function of ours.
    parts = {i: insns for i, insns in picked.items()
             if any(chains.get(a) and own(chains[a][-1].path) for a in insns)}
    addresses = sorted(a for insns in parts.values() for a in insns)
    base_dwarf = oracle.image_base(args.objdump, args.dwarf)
    base_program = oracle.image_base(args.objdump, args.program)
    ours = look_up(args, [a - base_dwarf + base_program for a in addresses])

    misses = collections.defaultdict(list)
    agree = 0
    for i, insns in sorted(parts.items()):
        cold = oracle.without_clone(symbols.names[i]) != symbols.names[i]
        for a in insns:
            want = oracle.expected_names(chains.get(a), symbols.names[i], own)
            got = ours.get(a - base_dwarf + base_program)
            if isinstance(want, str):
                kind = want
            elif got is None or got[0] != 4:
                kind = "no source from the debug data"
            else:
                shown = (got[1], oracle.without_unnamed_namespace(got[2]), got[3], got[4])
                if shown == want:
                    agree += 1
                    continue
                if shown[1:3] != want[1:3]:
                    kind = "procedure or class"
                elif shown[0] != want[0]:
                    kind = "unit"
                else:
                    kind = "line"
                if len(chains[a]) > 1:
                    kind += ", inlined code"
            if cold:
                kind += ", split-off part"
            misses[kind].append("  %08X %s: shown %s, expected %s" % (a, symbols.names[i][:90], got, want))

    total = len(addresses)
    share = agree / total if total else 0.0
    split_off = [i for i in parts if oracle.without_clone(symbols.names[i]) != symbols.names[i]]
    print("%s: %d addresses in %d function parts of our sources (%d addresses in %d split-off parts), "
          "%d agree with addr2line (%.2f%%)"
          % (os.path.basename(args.program), total, len(parts), sum(len(parts[i]) for i in split_off),
             len(split_off), agree, 100 * share))
    print("(of all sampled addresses, addr2line's file was taken from objdump at %d, left unknown at %d)"
          % (corrected, unknown))
    for kind, items in sorted(misses.items(), key=lambda kv: -len(kv[1])):
        print("%5d  %s" % (len(items), kind))
        for text in items[: args.examples]:
            print(text)
    ok = total > 0 and share >= REQUIRED_SHARE
    print("PASSED" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
