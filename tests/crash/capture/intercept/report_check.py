"""Reads a crash log and its XML copy as a person would, without the
program's own readers, and checks the newest report of one crashdemo run."""
import re
import xml.etree.ElementTree as ET

TERMINATOR = "\r\n\r\n\r\n"
ROW = re.compile(r"^\|(.*)\|$")


def reports(log_bytes):
    """The reports of a log file, oldest first."""
    text = log_bytes.decode("cp1251")
    found = []
    at = 0
    while True:
        end = text.find(TERMINATOR, at)
        if end < 0:
            break
        candidate = text[at:end]
        if "-\r\n|" in candidate:
            found.append(candidate)
        at = end + len(TERMINATOR) + 2
    return found


def general_items(report):
    """Item number -> value of the general section's item lines."""
    items = {}
    for line in report.split("\r\n"):
        m = re.match(r"^  (\d+\.\d+) .*?: (.*)$", line)
        if m:
            items.setdefault(m.group(1), m.group(2).strip())
        if line.startswith("|"):
            break
    return items


def tables(report):
    """Each table of the report: its rows, split into stripped cells."""
    found, current = [], None
    for line in report.split("\r\n"):
        m = ROW.match(line)
        if m:
            if current is None:
                current = []
                found.append(current)
            current.append([c.strip() for c in m.group(1).split("|")])
        elif not line.startswith("-"):
            current = None
    return found


def check_report(report, klass, address, function, unit, line, module):
    """Problems of one stored report for an exception of the class at the
    address, raised in the function (unit and line from the DWARF twin)."""
    problems = []
    if not report.startswith("Bugbeacon 5.1.12\r\n\r\n"):
        problems.append("report does not start with its version line")
    items = general_items(report)
    if items.get("2.4") != klass:
        problems.append("item 2.4 is %r, expected %s" % (items.get("2.4"), klass))
    expected_address = "" if address == 0 else "%08X" % address
    if items.get("2.2", "") != expected_address:
        problems.append("item 2.2 is %r, expected %r" % (items.get("2.2"), expected_address))
    if address and items.get("2.3", "").lower() != module.lower():
        problems.append("item 2.3 is %r, expected %s" % (items.get("2.3"), module))
    if not items.get("2.5", "").endswith("."):
        problems.append("item 2.5 %r does not end in a full stop" % items.get("2.5"))
    for number in ("1.1", "2.1", "4.1", "4.3", "4.9", "5.1"):
        if not items.get(number):
            problems.append("item %s is missing or empty" % number)
    all_tables = tables(report)
    if len(all_tables) < 2:
        return problems + ["expected the call-stack and module tables, found %d tables" % len(all_tables)]
    stack, modules = all_tables[0], all_tables[1]
    rows = [r for r in stack[1:] if len(r) >= 6]
    if function is not None:
        # The row of the exception address itself; a call stack may name the
        # function before it as the routine a call there enters.
        hit = [r for r in rows if function in r[4] and r[0] == "%08X" % address]
        if not hit:
            problems.append("no call-stack row of %08X names %s: %r" % (address, function, rows[:6]))
        else:
            r = hit[0]
            if r[2].lower() != unit.lower():
                problems.append("unit %r, expected %s" % (r[2], unit))
            if line is not None and r[5].split("[")[0].strip() != str(line):
                problems.append("line %r, expected %d" % (r[5], line))
    if not any(len(r) >= 7 and r[1].lower() == module.lower() for r in modules):
        problems.append("the module table has no row of %s" % module)
    if not re.search(r"\r\nEAX: [0-9A-F]{8}   EDI: [0-9A-F]{8}\r\n", report):
        problems.append("no CPU registers")
    return problems


def check_xml(xml_bytes, klass):
    """Problems of the XML copy of a log whose newest report is of the
    class."""
    try:
        root = ET.fromstring(xml_bytes.decode("cp1251"))
    except ET.ParseError as e:
        return ["XML copy does not parse: %s" % e]
    problems = []
    logs = root.findall("Log") if root.tag == "Doc" else []
    if not logs:
        return ["XML copy has no Doc/Log"]
    log = logs[-1]
    if log.get("Version") != "5.1.12":
        problems.append("Log Version is %r" % log.get("Version"))
    values = {l.get("ID"): l.get("Value") for l in log.iter("Line") if l.get("ID")}
    if values.get("2.4") != klass:
        problems.append("XML item 2.4 is %r, expected %s" % (values.get("2.4"), klass))
    stack = log.find("CallStack")
    if stack is None or stack.find("ExceptionThread") is None or stack.find("ExceptionThread/Line") is None:
        problems.append("XML call stack has no exception thread with lines")
    if log.find("Modules/Module") is None:
        problems.append("XML has no module")
    registers = log.find("CPU/Registers")
    if registers is None or not re.match(r"^[0-9A-F]{8}$", registers.get("EIP") or ""):
        problems.append("XML has no CPU registers")
    return problems
