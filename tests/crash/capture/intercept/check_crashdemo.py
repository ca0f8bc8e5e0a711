#!/usr/bin/env python3
"""Runs crashdemo.exe for every FAULT in every WHERE and checks what it
hands to the exception manager: one line for each exception that must be
reported (class, address, thread, handled kind, caller mode) and none for
the others, its exit code, and that it went on after a fault in a window.
Each reported exception must leave its report in the demo's log, read
back here by an independent reader together with the log's XML copy.

The addresses are checked against the demo's twin that kept DWARF (same
code): the function that holds each one comes from nm's symbol table and
the instruction at it from objdump's disassembly, never from the program.
"""
import argparse
import bisect
import os
import re
import shutil
import subprocess
import sys
import tempfile

import report_check

FAULTS = ["throw", "std", "caught", "abort", "read", "write", "exec", "div", "overflow", "raise"]
WHERES = ["main", "thread", "tthread", "suspended", "window"]

# Class handed on (None: nothing is), the function whose code raised it,
# and the instruction found at the address.
EXPECTED = {
    "throw": ("Exception", "DemoThrow", r"call"),
    "std": ("runtime_error", "DemoStd", r"call"),
    "caught": (None, None, None),
    "abort": (None, None, None),
    # Reads and writes of address 0, through a register or absolute.
    "read": ("EAccessViolation", "DemoRead", r"mov\S*\s+(0x0|\S*\(%e..\)),"),
    "write": ("EAccessViolation", "DemoWrite", r"mov\S*\s+\S+,(0x0|\S*\(%e..\))$"),
    "exec": ("EAccessViolation", None, None),  # a call to address 0: the address is 0
    "div": ("EDivByZero", "DemoDiv", r"i?div"),
    "overflow": ("EStackOverflow", "DemoOverflow", r""),
    "raise": ("EExternalException", "DemoRaise", r"call"),
}

LINE = re.compile(r"^handoff: (\S+) ([0-9A-F]{8}) (main|other) (\d) (\d)$")


def run(command, check=True):
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    except subprocess.TimeoutExpired as e:
        # A program that hangs is a failure of its case, not of the whole run.
        return subprocess.CompletedProcess(command, -1, e.stdout or b"", (e.stderr or b"") + b"\nhung\n")
    if check and result.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), result.stderr.decode("latin-1")))
    return result


class Symbols:
    """The functions of the twin, by address."""

    def __init__(self, nm, dwarf):
        entries = []
        for text in run([nm, "-C", "--defined-only", dwarf]).stdout.decode("latin-1").splitlines():
            parts = text.split(" ", 2)
            # Section symbols (".text") mark no function.
            if len(parts) == 3 and parts[1] in "tT" and not parts[2].startswith("."):
                entries.append((int(parts[0], 16), parts[2]))
        entries.sort()
        self.addresses = [a for a, _ in entries]
        self.names = [n for _, n in entries]

    def function_at(self, address):
        """The name and start of the function that holds the address."""
        i = bisect.bisect_right(self.addresses, address) - 1
        return (self.names[i], self.addresses[i]) if i >= 0 else ("", address)


def instruction_at(objdump, dwarf, start, address):
    """The disassembled instruction whose bytes hold the address, decoded
    from the start of its function."""
    listing = run([objdump, "-d", "--no-show-raw-insn", "--start-address=0x%x" % start,
                   "--stop-address=0x%x" % (address + 16), dwarf]).stdout.decode("latin-1")
    found = []
    for text in listing.splitlines():
        m = re.match(r"^\s+([0-9a-f]+):\s+(.*)$", text)
        if m:
            found.append((int(m.group(1), 16), m.group(2).strip()))
    for (start, text), (following, _) in zip(found, found[1:] + [(address + 32, "")]):
        if start <= address < following:
            return text
    return ""


def line_at(addr2line, dwarf, address):
    """The source line of a code address, as addr2line reads the twin."""
    text = run([addr2line, "-e", dwarf, "%x" % address]).stdout.decode("latin-1").strip()
    m = re.search(r":(\d+)", text)
    return int(m.group(1)) if m else None


def check_log(args, demo, klass, address, function, handoffs):
    """Problems of the log a run left: one report per hand-off, the newest
    of this exception, and an XML copy that parses."""
    log_path = os.path.join(os.path.dirname(demo), "crashdemo.bcr")
    if not os.path.exists(log_path):
        return ["no log was written"]
    with open(log_path, "rb") as f:
        stored = report_check.reports(f.read())
    if len(stored) != handoffs:
        return ["the log holds %d reports for %d hand-offs" % (len(stored), handoffs)]
    line = line_at(args.addr2line, args.dwarf, address) if function else None
    problems = report_check.check_report(stored[-1], klass, address, function, "crashdemo_win.cpp", line,
                                         "crashdemo.exe")
    xml_path = os.path.join(os.path.dirname(demo), "copy.xml")
    run([args.wine_run, demo, "--xml", xml_path])
    with open(xml_path, "rb") as f:
        problems += report_check.check_xml(f.read(), klass)
    return problems


def expected_exit(fault, where):
    reported = EXPECTED[fault][0] is not None or fault == "abort"
    if fault == "overflow":
        return 1  # the process cannot go on after a stack overflow
    if where in ("tthread", "window"):
        return 0  # the thread object, the message loop caught it
    return 1 if reported else 0


def check(args, symbols, fault, where):
    demo = args.demo
    for old in ("crashdemo.bcr", "copy.xml"):
        if os.path.exists(os.path.join(os.path.dirname(demo), old)):
            os.remove(os.path.join(os.path.dirname(demo), old))
    command = [args.wine_run, demo, fault, where]
    result = run(command, check=False)
    # The runner passes the program's standard error on with its output.
    text = (result.stdout + result.stderr).decode("latin-1").replace("\r", "")
    out = text.splitlines()
    problems = []
    handoffs = [LINE.match(t) for t in out if t.startswith("handoff:")]
    if any(h is None for h in handoffs):
        problems.append("malformed line in %r" % out)
        handoffs = [h for h in handoffs if h]
    klass, function, instruction = EXPECTED[fault]
    if klass is None:
        if handoffs:
            problems.append("handed on what must not be: %r" % out)
    elif len(handoffs) != 1:
        problems.append("expected one hand-off of %s, got %r" % (klass, out))
    else:
        h = handoffs[0]
        address = int(h.group(2), 16)
        thread = "main" if where in ("main", "window") else "other"
        handled = "2" if where == "tthread" and fault != "overflow" else "0"
        if h.group(1) != klass:
            problems.append("class %s, expected %s" % (h.group(1), klass))
        if h.group(3) != thread:
            problems.append("thread %s, expected %s" % (h.group(3), thread))
        if h.group(4) != handled:
            problems.append("handled kind %s, expected %s" % (h.group(4), handled))
        if h.group(5) != "0":
            problems.append("caller mode %s, expected 0" % h.group(5))
        if function is None:
            if address != 0:
                problems.append("address %08X, expected 00000000" % address)
        else:
            held_by, start = symbols.function_at(address)
            if function not in held_by:
                problems.append("address %08X is in %r, expected %s" % (address, held_by, function))
            held = instruction_at(args.objdump, args.dwarf, start, address)
            if not re.match(instruction, held):
                problems.append("address %08X holds %r, expected %s" % (address, held, instruction))
        problems += check_log(args, demo, klass, address, function, len(handoffs))
    if result.returncode != expected_exit(fault, where):
        problems.append("exit code %d, expected %d" % (result.returncode, expected_exit(fault, where)))
    if where == "window" and fault != "overflow" and "the window went on" not in text:
        problems.append("the window did not go on")
    if where == "suspended" and "ran before it was resumed" in text:
        problems.append("the suspended thread ran before it was resumed")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--demo", required=True)
    parser.add_argument("--dwarf", required=True)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--addr2line", required=True)
    parser.add_argument("--wine-run", required=True)
    args = parser.parse_args()
    symbols = Symbols(args.nm, args.dwarf)
    # The demo writes its log beside itself: run a copy in a folder of its own.
    folder = tempfile.mkdtemp(prefix="crashdemo-")
    args.demo = shutil.copy(args.demo, folder)
    failures = 0
    for where in WHERES:
        for fault in FAULTS:
            problems = check(args, symbols, fault, where)
            print("%-9s %-9s %s" % (fault, where, "ok" if not problems else "FAILED"))
            for p in problems:
                print("    " + p)
            failures += bool(problems)
    print("%d of %d cases failed" % (failures, len(FAULTS) * len(WHERES)))
    shutil.rmtree(folder, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
