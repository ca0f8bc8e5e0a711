"""Checks the text that fastmm_trace_probe prints for its own return
addresses against addr2line and the symbol table of its twin that kept
DWARF (debug_oracle.py says what counts).

The probe's array: the return addresses of its chain, innermost first (one
of them inside callstack_exports.dll, known only by its export), then an
address in the program's headers. Every line of the program's own code must
give exactly the unit, class, procedure and line the oracle gives for the
call (the return address minus one), and with the offset flag the distance
from the line of the procedure's first instruction; the export its name;
the headers' address only its module. Which entries get a line, under which
flags, follows from the kinds of the entries.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import debug_oracle as oracle  # noqa: E402

# The chain, innermost first: class and procedure of each own entry; the
# export's name for the library's entry.
CHAIN = [("", "TraceCallBack"), "ExportsCallBack", ("TTraceWorker", "Run"), ("tracer", "Outer"), ("", "main")]
LIBRARY = "callstack_exports.dll"


def run_probe(args):
    handle, frames, traces, problems = None, [], {}, []
    for text in oracle.run([args.wine_run, args.probe]).splitlines():
        fields = text.rstrip("\r").split("\t")
        if fields[0] == "MODULE":
            handle = int(fields[1], 16)
        elif fields[0] == "FRAME":
            frames.append(int(fields[1], 16))
        elif fields[0] == "TRACE":
            traces[fields[1]] = bytes.fromhex(fields[2]).decode("cp1251") if len(fields) > 2 else ""
        elif fields[0] == "TERMINATED":
            problems.append("%s: a terminating zero was written" % fields[1])
    if handle is None or len(frames) != 6:
        sys.exit("the probe printed no module handle or not its frames")
    return handle, frames, traces, problems


def lines_of(text):
    if not text.startswith("\r\n") and text:
        return None
    return text.split("\r\n")[1:] if text else []


def main():
    parser = argparse.ArgumentParser()
    for option in ("--probe", "--dwarf", "--objdump", "--nm", "--addr2line", "--cxxfilt", "--wine-run", "--sources"):
        parser.add_argument(option, required=True)
    parser.add_argument("--llvm-addr2line", default=None)
    args = parser.parse_args()

    handle, frames, traces, problems = run_probe(args)
    program = os.path.basename(args.probe)
    own = oracle.sources_under(args.sources)
    base = oracle.image_base(args.objdump, args.dwarf)
    symbols = oracle.Symbols(args.nm, args.cxxfilt, args.dwarf)

    # What each own entry should show, from the twin: the call's place, and
    # the line of the first instruction of the function it lies in.
    own_entries = [i for i, link in enumerate(CHAIN) if isinstance(link, tuple)]
    calls = {i: base + frames[i] - 1 - handle for i in own_entries}
    starts = {i: symbols.starts[symbols.holding(a)] for i, a in calls.items()}
    chains = oracle.inlining_chains(args.addr2line, args.cxxfilt, args.dwarf,
                                    sorted(set(calls.values()) | set(starts.values())))
    oracle.correct_innermost_files(chains, oracle.DecodedLines(args.objdump, args.dwarf), own, args.llvm_addr2line,
                                   args.dwarf)
    expected = {}
    for i in own_entries:
        names = oracle.expected_names(chains.get(calls[i]), symbols.names[symbols.holding(calls[i])], own)
        if isinstance(names, str):
            sys.exit("the oracle cannot name frame %d: %s" % (i, names))
        unit, klass, procedure, line = names
        if (klass, procedure) != CHAIN[i]:
            problems.append("frame %d is %s, the chain says %s" % (i, (klass, procedure), CHAIN[i]))
        first = oracle.shown_place(chains[starts[i]], own).line
        expected[i] = (unit, klass, procedure, line, max(line - first, 0))

    def own_line(i, offset):
        unit, klass, procedure, line, distance = expected[i]
        text = " %08X [%s] %s - %s%s (Line: %d" % (frames[i], program, unit, klass + "." if klass else "", procedure,
                                                    line)
        return text + ("[%d])" % distance if offset else ")")

    library_line = " %08X [%s] - %s " % (frames[1], LIBRARY, CHAIN[1])
    headers_line = " %08X [%s] " % (frames[5], program)
    cases = {
        "not_installed": None,
        "zero": [],
        # Own code first; the library's entry lies before the last accepted
        # one, so the widened passes never come back to it; the headers
        # only with both flags.
        "source_offset": [own_line(0, True), own_line(2, True), own_line(3, True), own_line(4, True), headers_line],
        "libraries": [own_line(0, False), library_line, own_line(2, False), own_line(3, False), own_line(4, False),
                      headers_line],
        # Only the first two entries are the array's: the library's entry
        # comes with both flags.
        "count_two": [own_line(0, False), library_line],
        # Two entries before the page that cannot be read.
        "unreadable_end": [own_line(0, False), library_line],
    }
    for name, want in cases.items():
        text = traces.get(name)
        if text is None:
            problems.append("%s: no text printed" % name)
            continue
        if want is None:
            want_text = "\r\nYou must activate Bugbeacon in the \"%s\" module." % program
            if text.lower() != want_text.lower():
                problems.append("%s: %r, expected %r" % (name, text, want_text))
            continue
        got = lines_of(text)
        if got != want:
            problems.append("%s:\n    got      %r\n    expected %r" % (name, got, want))
        else:
            print("%s: %d lines agree" % (name, len(got)))
    for p in problems:
        print(p)
    print("PASSED" if not problems else "FAILED")
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
