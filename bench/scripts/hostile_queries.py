#!/usr/bin/python3
"""Runs hostile queries through `vantrel-cli query` and reports how each one ends.

Builds the code graph of a real source tree once, then runs every case as its own process, query text on
standard input, and prints per case: how it ended (exit status or signal, and the head of its error), its peak
resident memory (the child's own rusage) and its wall time, against its deadline: its --timeout, else the
command line's default deadline. The goal is that every case ends by itself with an error, under 1 GB, and
within 1.5x of its deadline.

Given a second program (a `vantrel-cli` built from another revision), every case also runs under it in the same
session, so the figures before and after a change come from one machine state. Each child runs under an
address-space limit so that a case without bounds fails inside the child instead of taking the machine.

Some cases query their own graph: one built from a tree holding a sparse 20 GB source file (which the build
records as too large to parse), and one whose sidecar records a large tree (default /usr) as its source. One
case runs under a lower address-space limit of its own (`RETURN 1` under 1.2 GB, where threads the system
refuses must not end the process), and one is left to the command line's default deadline (180 s) on a
statement that would otherwise compute for hours.

usage: bench/scripts/hostile_queries.py [build dir] [source tree] [baseline vantrel-cli] [large tree]
The variable HOSTILE_CASES, when set, runs only the cases whose names contain one of its comma-separated words.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from collections import namedtuple

from measured_child import address_space_limit, build_graph, initialize_request, wait_measured

ADDRESS_SPACE_LIMIT = 8 << 30  # bytes, per child
WALL_LIMIT = 150.0  # seconds, per child; a case still running then is killed and reported so
DEFAULT_DEADLINE = 180.0  # seconds: the command line's deadline when --timeout is left out
LOW_ADDRESS_SPACE = 1_200_000_000  # bytes: the ceiling under which a trivial query must still answer

# Runs for about half an hour on any graph, in little memory and under every ceiling: 8 * 10^9 additions over
# written lists (a list from range() counts against the statement's ceiling on materialised items).
WRITTEN_LIST = "[" + ", ".join(str(i) for i in range(1, 2001)) + "]"
ENDLESS = (f"RETURN reduce(a = 0, x IN {WRITTEN_LIST} | a + reduce(b = 0, y IN {WRITTEN_LIST} | "
           f"b + reduce(c = 0, z IN {WRITTEN_LIST} | c + z))) AS n")

# A case: its --timeout (None leaves it out, so the command line's default deadline holds), the graph it queries
# ("sparse", "large_tree" or None for the graph of the source tree) and its own address-space limit.
Case = namedtuple("Case", "name query timeout graph address_space", defaults=(None, None))


def numbers(n):
    return "[" + ", ".join(str(i) for i in range(1, n + 1)) + "]"


def cases():
    unwinds = " ".join(f"UNWIND [1, 2] AS u{i}" for i in range(24)) + " RETURN count(*)"
    chain = "MATCH (a)" + "-->()" * 999 + "-->(b) RETURN count(*)"
    wide = "UNWIND " + numbers(1000) + " AS a UNWIND " + numbers(1000) + " AS b RETURN " + ", ".join(
        f"a + {i} AS c{i}" for i in range(20))
    in_list = "MATCH (n) WHERE n.name IN [" + ", ".join(f"'name{i}'" for i in range(500_000)) + "] RETURN count(*)"
    labels = "MATCH (n:" + "|".join(f"L{i}" for i in range(100_000)) + ") RETURN count(*)"
    columns = "RETURN " + ", ".join(f"{i} AS c{i}" for i in range(100_000))
    return [
        Case("RETURN 1 under 1.2 GB of address space", "RETURN 1", None, address_space=LOW_ADDRESS_SPACE),
        Case("24 chained UNWIND [1, 2]", unwinds, None),
        Case("cartesian Function x Class", "MATCH (a:Function), (b:Class) RETURN count(*)", None),
        Case("all variable-length paths", "MATCH p = (a)-[*]->(b) RETURN count(*)", None),
        Case("1,000-hop pattern", chain, None),
        Case("CALLS* without --timeout", "MATCH (a)-[:CALLS*]->(b) RETURN count(*)", None),
        Case("CPU-bound, default deadline", ENDLESS, None),
        Case("1,000,000 rows of 20 columns", wide, None),
        Case("reduce doubling a list", "RETURN reduce(acc = [1], x IN " + numbers(40) + " | acc + acc)", 2.0),
        Case("reduce doubling a string", "RETURN reduce(s = 'x', x IN " + numbers(40) + " | s + s)", 2.0),
        Case("nested list comprehensions",
             "RETURN [x IN " + numbers(3000) + " | [y IN " + numbers(3000) + " | x * y]]", 2.0),
        Case("nested reduce, no growth", "RETURN reduce(a = 0, x IN " + numbers(20000) + " | a + reduce(b = 0, y IN " +
             numbers(20000) + " | b + y))", 2.0),
        Case("CALLS* with --timeout 2", "MATCH (a)-[:CALLS*]->(b) RETURN count(*)", 2.0),
        Case("IN of 500,000 literals", in_list, 5.0),
        Case("100,000 label alternatives", labels, 5.0),
        Case("100,000 columns", columns, 5.0),
        Case("sparse 20 GB file, too_large", "RETURN 1", 2.0, "sparse"),
        Case("sidecar recording a large tree", "RETURN 1", None, "large_tree"),
    ]


def run_measured(program, graph, query, timeout, address_space=ADDRESS_SPACE_LIMIT, wall_limit=WALL_LIMIT):
    """Runs one case; answers its ending, its standard error, its peak resident MB (wait4 on exactly this
    child) and its wall time in seconds."""
    argv = [program, "query", "-", "-g", graph]
    if timeout is not None:
        argv += ["--timeout", str(timeout)]
    read_end, write_end = os.pipe()
    err_file = tempfile.TemporaryFile()
    started = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            address_space_limit(address_space)()
            os.dup2(read_end, 0)
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 1)
            os.dup2(err_file.fileno(), 2)
            os.close(write_end)
            os.execv(program, argv)
        finally:
            os._exit(127)
    os.close(read_end)
    data = query.encode()
    try:
        while data:
            written = os.write(write_end, data[:1 << 16])
            data = data[written:]
    except BrokenPipeError:
        pass
    os.close(write_end)
    ending, peak_mb, wall = wait_measured(pid, started, wall_limit)
    err_file.seek(0)
    err = err_file.read().decode("utf-8", "replace")
    return ending, err, peak_mb, wall


def error_head(err):
    lines = [line for line in err.splitlines() if line.strip()]
    if not lines:
        return ""
    text = lines[-1]
    return text if len(text) <= 110 else text[:107] + "..."


def special_graphs(program, work, large_tree):
    """The graphs of the cases that need their own: built from a tree with a sparse 20 GB C file, and a small
    graph whose sidecar is rewritten to record `large_tree` as its source (its fingerprint no longer matches)."""
    sparse_tree = os.path.join(work, "sparse")
    os.makedirs(sparse_tree)
    with open(os.path.join(sparse_tree, "m.py"), "w") as f:
        f.write("def f():\n    return 1\n")
    with open(os.path.join(sparse_tree, "huge.c"), "wb") as f:
        f.truncate(20 << 30)
    graphs = {}
    for key, tree in (("sparse", sparse_tree), ("large_tree", None)):
        graph = os.path.join(work, key + ".tsl")
        source = tree or os.path.join(work, "small")
        if tree is None:
            os.makedirs(source)
            with open(os.path.join(source, "m.py"), "w") as f:
                f.write("x = 1\n")
        started = time.monotonic()
        subprocess.run([program, "build", source, "--output", graph], check=True, stdout=subprocess.DEVNULL)
        print(f"built the {key} graph in {time.monotonic() - started:.1f} s")
        if tree is None:
            with open(graph + ".meta.json") as f:
                sidecar = json.load(f)
            sidecar["source"] = large_tree
            with open(graph + ".meta.json", "w") as f:
                json.dump(sidecar, f, indent=2)
        graphs[key] = graph
    return graphs


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build"
    source = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib/python3.11"
    baseline = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None
    large_tree = sys.argv[4] if len(sys.argv) > 4 else "/usr"
    program = os.path.join(build_dir, "bin", "vantrel-cli")
    work = tempfile.mkdtemp()
    try:
        graph = os.path.join(work, "graph.tsl")
        build_graph(program, source, graph)
        graphs = special_graphs(program, work, large_tree)
        idle = run_measured(program, graph, "RETURN 1", None)
        print(f"baseline query RETURN 1: peak {idle[2]:.0f} MB, {idle[3]:.2f} s (the loaded graph alone)")
        programs = [("this build", program)] + ([("baseline", baseline)] if baseline else [])
        for label, prog in programs:
            print(f"\n== {label}: {prog}")
            print(f"{'case':40} {'ending':22} {'peak MB':>8} {'wall s':>7} {'limit':>7} {'x':>5}  error")
            wanted = [w for w in os.environ.get("HOSTILE_CASES", "").split(",") if w]
            for case in cases():
                if wanted and not any(w in case.name for w in wanted):
                    continue
                limit = case.timeout or DEFAULT_DEADLINE
                ending, err, peak, wall = run_measured(
                    prog, graphs[case.graph] if case.graph else graph, case.query, case.timeout,
                    case.address_space or ADDRESS_SPACE_LIMIT, max(WALL_LIMIT, limit * 1.5 + 30))
                print(f"{case.name:40} {ending:22} {peak:8.0f} {wall:7.2f} {limit:7g} {wall / limit:5.2f}  "
                      f"{error_head(err)}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
