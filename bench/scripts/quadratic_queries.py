#!/usr/bin/python3
"""Statements whose cost once grew with the square of their size, run the way users run them.

Builds the code graph of a real tree with `vantrel-cli build`, then runs each statement through
`vantrel-cli query -g GRAPH -` (the text on standard input, as long statements must be passed) and reports
the wall time and the peak resident memory of each run. Given a second command line (`--baseline`), every
statement runs under both in the same session and the report shows the ratio, since these machines are
shared and noisy.

    /usr/bin/python3 bench/scripts/quadratic_queries.py --cli build/bin/vantrel-cli \\
        [--baseline /path/to/older/vantrel-cli] [--source /usr/lib/python3.11] [--limit-seconds 120]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time


def in_list(n):
    names = ", ".join(f"'name_{k}'" for k in range(n - 2))
    # Two names the tree certainly defines, so the answer is not empty.
    return f"MATCH (n:Function) WHERE n.name IN [{names}, '__init__', 'main'] RETURN count(n) AS hits"


def label_alternatives(n, real_last):
    labels = "|".join(f"L{k}" for k in range(n - 1))
    last = "Function" if real_last else f"L{n - 1}"
    return f"MATCH (n:{labels}|{last}) RETURN n.name AS name LIMIT 3"


def columns(n):
    # Each column is named by its own text: 0, 1, 2, ...
    return "RETURN " + ", ".join(str(k) for k in range(n))


def long_list(elements):
    return "RETURN [" + ",".join("1" for _ in range(elements)) + "][0] AS first"


CASES = [
    ("IN over 50,000 literals, per Function row", lambda: in_list(50_000)),
    ("100,000 label alternatives, none in the graph", lambda: label_alternatives(100_000, False)),
    ("100,000 label alternatives, Function last", lambda: label_alternatives(100_000, True)),
    ("100,000 result columns", lambda: columns(100_000)),
    ("10 MB statement, 5,000,000-element list", lambda: long_list(5_000_000)),
]


def run_measured(cli, graph, text, limit_seconds):
    """Runs the query in a child whose own peak resident memory is read from wait4."""
    with tempfile.NamedTemporaryFile("w", delete=False, suffix=".cypher") as f:
        f.write(text)
        path = f.name
    try:
        start = time.monotonic()
        # Standard error goes to a file: a refusal may quote the statement's line, longer than a pipe holds.
        with open(path, "rb") as stdin, open(os.devnull, "wb") as out, tempfile.TemporaryFile() as err_file:
            proc = subprocess.Popen([cli, "query", "-g", graph, "-"], stdin=stdin, stdout=out, stderr=err_file)
            deadline = start + limit_seconds
            while True:
                pid, raw, usage = os.wait4(proc.pid, os.WNOHANG)
                if pid != 0:
                    status = os.waitstatus_to_exitcode(raw)
                    break
                if time.monotonic() > deadline:
                    proc.kill()
                    _, raw, usage = os.wait4(proc.pid, 0)
                    status = "killed at limit"
                    break
                time.sleep(0.02)
            proc.returncode = 0  # reaped by wait4 above
            peak_kib = usage.ru_maxrss
            err_file.seek(0)
            err = err_file.read(4096)
        seconds = time.monotonic() - start
    finally:
        os.unlink(path)
    first = err.decode(errors="replace").strip().splitlines()
    return seconds, peak_kib, status, (first[0][:110] if first else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--baseline")
    parser.add_argument("--source", default="/usr/lib/python3.11")
    parser.add_argument("--limit-seconds", type=float, default=120.0)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        graph = os.path.join(work, "graph.tsl")
        subprocess.run([args.cli, "build", args.source, "-o", graph], check=True, stdout=subprocess.DEVNULL)
        clis = [("current", args.cli)] + ([("baseline", args.baseline)] if args.baseline else [])
        print(f"graph: {args.source}; limit per run {args.limit_seconds:.0f} s")
        for label, make in CASES:
            text = make()
            print(f"\n{label} ({len(text):,} bytes)")
            measured = {}
            for name, cli in clis:
                seconds, peak_kib, status, first = run_measured(cli, graph, text, args.limit_seconds)
                measured[name] = seconds
                print(f"  {name:8} {seconds:8.2f} s  peak {peak_kib / 1024:8.1f} MiB  exit {status}  {first}")
            if "baseline" in measured and measured["current"] > 0:
                print(f"  baseline / current: {measured['baseline'] / measured['current']:.1f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
