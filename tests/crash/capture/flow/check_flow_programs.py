#!/usr/bin/env python3
"""The exception flow seen from outside, through the demonstration program:
a crash storm ends it, a console program writes its report on standard
output (as a web server's CGI program, the error page), a frozen window is
reported. The logs are read by the independent
reader of the interception checks."""
import argparse
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "intercept"))
import report_check  # noqa: E402


def run(args, program, *arguments, timeout=120, env=None):
    try:
        r = subprocess.run([args.wine_run, program, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout, env=env)
    except subprocess.TimeoutExpired as e:
        return -1, ((e.stdout or b"") + (e.stderr or b"") + b"\nhung\n").decode("cp1251")
    return r.returncode, (r.stdout + r.stderr).decode("cp1251").replace("\r\n", "\n")


def stored(program):
    path = os.path.splitext(program)[0] + ".bcr"
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return report_check.reports(f.read())


def fresh(program):
    log = os.path.splitext(program)[0] + ".bcr"
    if os.path.exists(log):
        os.remove(log)


def check_storm(args):
    """Three reports within a minute end the program, with exit code 1."""
    fresh(args.demo)
    code, out = run(args, args.demo, "throw", "thread", "--storm")
    problems = []
    faults = re.findall(r"^fault (\d+)$", out, re.M)
    if faults != ["1", "2", "3"]:
        problems.append("faults %r before the end, expected 1 to 3" % faults)
    if code != 1:
        problems.append("exit code %d, expected 1" % code)
    if len(stored(args.demo)) != 3:
        problems.append("%d reports stored, expected 3" % len(stored(args.demo)))
    # Spread wider than the minutes allow: the storm goes on to the end.
    options = os.path.join(os.path.dirname(args.demo), "wide.txt")
    with open(options, "w") as f:
        f.write("AutoCrashMinutes = 0\n")
    fresh(args.demo)
    code, out = run(args, args.demo, "throw", "thread", "--storm", "--options", options)
    if code != 3 or len(re.findall(r"^fault \d+$", out, re.M)) != 10:
        problems.append("with no minutes to spare: exit code %d, output %r" % (code, out[-300:]))
    return problems


def check_console(args):
    """A console program shows the report as its output, stores it, and ends
    after a fault of its main thread."""
    fresh(args.console)
    code, out = run(args, args.console, "throw", "main", "--dialog")
    problems = []
    logs = stored(args.console)
    if len(logs) != 1:
        return ["%d reports stored, expected 1: %r" % (len(logs), out[-500:])]
    report = logs[0].replace("\r\n", "\n")
    if report.strip() not in out:
        problems.append("the report is not on standard output: %r" % out[:500])
    if code != 1:
        problems.append("exit code %d, expected 1" % code)
    return problems


def check_cgi(args):
    """Started by a web server (REQUEST_METHOD set), the console program
    answers the client with the error page on standard output."""
    fresh(args.console)
    env = dict(os.environ, REQUEST_METHOD="GET")
    code, out = run(args, args.console, "throw", "main", "--dialog", env=env)
    problems = []
    logs = stored(args.console)
    if len(logs) != 1:
        return ["%d reports stored, expected 1: %r" % (len(logs), out[-500:])]
    at = out.find("Content-Type: text/html\n\n")
    if at < 0:
        return ["no page header on standard output: %r" % out[:500]]
    page = out[at:]
    if not re.search(r"<!-- Bugbeacon ID: [0-9A-F]{8} -->", page):
        problems.append("the page has no identifier")
    # The report as the page escapes it: blanks in pairs, line ends as <br>.
    first = report_check.general_items(logs[0]).get("2.5", "")
    if not first or html.escape(first, quote=True).replace("&#x27;", "&#039;") not in page:
        problems.append("the exception's message %r is not on the page" % first)
    if "Bugbeacon 5.1.12<br>" not in page:
        problems.append("the report's first line is not on the page")
    if code != 1:
        problems.append("exit code %d, expected 1" % code)
    return problems


def check_freeze(args):
    """A window blocked for 3 s with a one-second watchdog is reported, as
    the main thread's EFrozenApplication, each report stored; the program
    goes on afterwards. (How often within one blockage is the watchdog's
    own tests' business: here the machine's load decides the timing.)"""
    fresh(args.demo)
    code, out = run(args, args.demo, "--freeze", "3")
    problems = []
    handoffs = re.findall(r"^handoff: (\S+) [0-9A-F]{8} (\S+) 0 0$", out, re.M)
    if not handoffs or any(h != ("EFrozenApplication", "main") for h in handoffs):
        problems.append("hand-offs %r, expected EFrozenApplication of the main thread" % handoffs)
    logs = stored(args.demo)
    if len(logs) != len(handoffs):
        problems.append("%d reports stored for %d hand-offs" % (len(logs), len(handoffs)))
    elif any(report_check.general_items(r).get("2.4") != "EFrozenApplication" for r in logs):
        problems.append("a stored report is not of EFrozenApplication")
    if code != 0 or "froze: 3.0 s" not in out:
        problems.append("exit code %d, output %r" % (code, out[-300:]))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--demo", required=True)
    parser.add_argument("--console", required=True)
    parser.add_argument("--wine-run", required=True)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="crashflow-")
    args.demo = shutil.copy(args.demo, folder)
    args.console = shutil.copy(args.console, folder)
    failures = 0
    for name, check in (("storm", check_storm), ("console", check_console), ("cgi", check_cgi),
                        ("freeze", check_freeze)):
        problems = check(args)
        print("%-8s %s" % (name, "ok" if not problems else "FAILED"))
        for p in problems:
            print("    " + p)
        failures += bool(problems)
    shutil.rmtree(folder, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
