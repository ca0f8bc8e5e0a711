"""What the names of a code address should be, from tools that share
nothing with the program's debug data writer: addr2line (with every inlined
call, demangled by c++filt) and the symbol tables of nm and objdump, run on
the program's twin that kept its DWARF.

The names a call stack shows for an address are those of the function the
code lies in (the outermost frame of addr2line's inlining chain) and, for the
place, the outermost frame of that chain that lies in the program's own
sources: inlined library code and inlined own helpers count as the line of
the function that used them. Where no frame is in our sources, the outermost
frame counts.
"""
import bisect
import collections
import os
import re
import subprocess
import sys


def run(command, stdin=None):
    result = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), result.stderr.decode("latin-1")))
    return result.stdout.decode("latin-1")


def image_base(objdump, program):
    m = re.search(r"ImageBase\s+([0-9a-fA-F]+)", run([objdump, "-p", program]))
    return int(m.group(1), 16)


def demangle(cxxfilt, names):
    """c++filt, one name per line (i686 addr2line's -C does not demangle)."""
    if not names:
        return []
    out = run([cxxfilt, "-n"], "\n".join(names).encode("latin-1") + b"\n").splitlines()
    return out[: len(names)]


CLONE = re.compile(r"(\s*\[clone [^\]]*\]|\.(cold|part|isra|constprop|lto_priv|localalias)(\.\d+)?)+$")


def without_clone(name):
    """"f(int) [clone .cold]", "f.part.0": the function they were split off."""
    return CLONE.sub("", name)


def split_function(name):
    """"ns::TClass::Method(int) const" -> ("ns::TClass", "Method")."""
    name = without_clone(name).strip()
    name = re.sub(r"@\d+$", "", name)  # stdcall's argument size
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
        elif depth == 0 and c == " " and not name[:i].endswith("operator"):
            parts, start = [], i + 1  # a template's return type stands before its name
        i += 1
    parts.append(name[start:])
    klass = "::".join(parts[:-1]).replace(".", "_")
    return klass, parts[-1].replace(".", "_")


def without_unnamed_namespace(klass):
    """addr2line names a function of an unnamed namespace without its scope,
    the symbol table with "(anonymous namespace)": the same function."""
    return "::".join(p for p in klass.split("::") if p != "(anonymous namespace)")


class Frame:
    def __init__(self, function, path, line, address):
        self.function, self.path, self.line, self.address = function, path, line, address
        # A name that was not mangled is DWARF's bare name, without scope
        # and parameters (functions without a linkage name).
        self.bare = not function.startswith("_Z")


class DecodedLines:
    """objdump's decoded line table: per row the name of its file (the first
    column; the headers between rows can be stale) and the full paths that
    the headers name."""

    def __init__(self, objdump, program):
        rows, sequence, self.paths = {}, [], collections.defaultdict(set)
        for text in run([objdump, "--dwarf=decodedline", program]).splitlines():
            text = text.rstrip()
            if text.endswith(":") and " " not in text and "/" in text:
                self.paths[os.path.basename(text[:-1])].add(text[:-1])
                continue
            parts = text.split()
            if len(parts) < 3 or not parts[2].startswith("0x"):
                continue
            address = int(parts[2], 16)
            if parts[1].isdigit():
                sequence.append((address, parts[0]))
            elif parts[1] == "-":
                # Of several rows at an address the last counts; rows at the
                # end cover nothing. The end holds no code unless another
                # sequence begins there.
                for a, name in sequence:
                    if a < address:
                        rows[a] = name
                rows.setdefault(address, None)
                sequence = []
        self.addresses = sorted(rows)
        self.files = [rows[a] for a in self.addresses]

    def file_at(self, address):
        at = bisect.bisect_right(self.addresses, address) - 1
        return self.files[at] if at >= 0 else None


def correct_innermost_files(chains, lines, own, llvm_addr2line=None, program=None):
    """binutils 2.40's addr2line names the unit's own file for the rows at
    the start of a sequence that begins in another file (a header's inline
    function, a template instance): where objdump names another file for the
    row, a path of that name takes the place of addr2line's. Where the name
    stands for paths both in and outside our sources (exception.h), LLVM's
    addr2line, when there is one, tells which. Gives how many were corrected
    and how many stay unknown."""
    wrong = {}
    for address, frames in chains.items():
        name = lines.file_at(address) if frames else None
        if name and name != os.path.basename(frames[0].path):
            wrong[address] = name
    candidates = {a: sorted(lines.paths.get(n, ())) for a, n in wrong.items()}
    ambiguous = [a for a, c in candidates.items() if len({own(p) for p in c}) != 1]
    llvm = {}
    if ambiguous and llvm_addr2line:
        listing = run([llvm_addr2line, "-a", "-f", "-e", program] + ["0x%x" % a for a in ambiguous]).splitlines()
        for i in range(0, len(listing) - 2, 3):
            llvm[int(listing[i], 16)] = listing[i + 2].rpartition(":")[0]
    corrected = unknown = 0
    for address, name in wrong.items():
        paths = candidates[address]
        if address in llvm and os.path.basename(llvm[address]) == name:
            paths = [llvm[address]]
        frames = chains[address]
        if paths and len({own(p) for p in paths}) == 1:
            frames[0].path = paths[0]
            corrected += 1
        else:
            frames[0].path = "?/" + name
            unknown += 1
    return corrected, unknown


def inlining_chains(addr2line, cxxfilt, program, addresses):
    """Per address, addr2line's frames, innermost first: the function
    (demangled) and the place in it."""
    if not addresses:
        return {}
    listing = run([addr2line, "-a", "-f", "-i", "-e", program] + ["0x%x" % a for a in addresses]).splitlines()
    chains, current, raw = {}, None, []
    i = 0
    while i < len(listing):
        text = listing[i].strip()
        if re.fullmatch(r"0x[0-9a-fA-F]+", text):
            current = int(text, 16)
            chains[current] = []
            i += 1
            continue
        where = listing[i + 1].strip() if i + 1 < len(listing) else "??:0"
        where = re.sub(r" \(discriminator \d+\)$", "", where)
        path, _, line = where.rpartition(":")
        chains[current].append(Frame(text, path, int(line) if line.isdigit() else 0, current))
        raw.append(text)
        i += 2
    names = dict(zip(sorted(set(raw)), demangle(cxxfilt, sorted(set(raw)))))
    for frames in chains.values():
        for f in frames:
            f.function = names.get(f.function, f.function)
    return chains


def shown_place(frames, own):
    """The frame whose place a call stack shows: the outermost in our sources,
    else the outermost."""
    for f in reversed(frames):
        if own(f.path):
            return f
    return frames[-1]


class Symbols:
    """The code symbols of a program, by address. A symbol's extent reaches
    up to the next code symbol; section symbols (".text$...") only end
    extents: some library code has no other symbol."""

    def __init__(self, nm, cxxfilt, program):
        rows = {}
        for text in run([nm, "--defined-only", program]).splitlines():
            parts = text.split(None, 2)
            if len(parts) == 3 and parts[1] in "Tt":
                address = int(parts[0], 16)
                section = parts[2].startswith(".")
                if address not in rows or rows[address][0] and not section:
                    rows[address] = (section, parts[2])
        self.starts = sorted(rows)
        self.functions = [not rows[a][0] for a in self.starts]
        # The symbols of a 32-bit Windows program carry a leading "_".
        raw = [rows[a][1][1:] if rows[a][1].startswith("_") else rows[a][1] for a in self.starts]
        self.names = demangle(cxxfilt, raw)

    def holding(self, address):
        """Index of the symbol whose extent holds the address, or -1."""
        return bisect.bisect_right(self.starts, address) - 1


PADDING = re.compile(r"^(nop|xchg\s+%ax,%ax|int3|\(bad\)|data16|cs nop|lea\s+(0x0)?\((%e[sd]i)(,%eiz,1)?\),%e[sd]i)")


def instructions(objdump, program):
    """Addresses of the instructions of .text that are not alignment padding."""
    out = []
    for text in run([objdump, "-d", "--no-show-raw-insn", "-j", ".text", program]).splitlines():
        m = re.match(r"^\s+([0-9a-f]+):\t(.*)$", text)
        if m and not PADDING.match(m.group(2).strip()):
            out.append(int(m.group(1), 16))
    return out


def expected_names(frames, symbol_name, own):
    """(unit, class, procedure, line) that the address should show, or a
    reason why the oracle cannot tell."""
    if not frames:
        return "addr2line gives nothing"
    outer = frames[-1].function
    if outer == "??":
        # addr2line finds the line but not the function: the symbol table
        # names it.
        klass, procedure = split_function(symbol_name)
    elif frames[-1].bare:
        # A bare DWARF name (a function without linkage name: static, of an
        # unnamed namespace, or C): its scope is the symbol table's.
        bare = without_clone(re.sub(r"@\d+$", "", outer)).replace(".", "_")
        klass, procedure = split_function(symbol_name)
        if procedure != bare:
            klass, procedure = "", bare
    else:
        klass, procedure = split_function(outer)
    place = shown_place(frames, own)
    if place.line == 0:
        return "addr2line knows no line"
    unit = os.path.basename(place.path)
    if "." not in unit:
        unit += ".cpp"  # as the lookup shows a unit without extension
    return (unit, without_unnamed_namespace(klass), procedure, place.line)


def sources_under(folder):
    folder = os.path.abspath(folder).rstrip("/") + "/"
    return lambda path: os.path.normpath(path).startswith(folder)
