#!/usr/bin/python3
"""Runs hostile queries through `vantrel-cli query` and reports how each one ends.

Builds the code graph of a real source tree once, then runs every case as its own process, query text on
standard input, and prints per case: how it ended (exit status or signal, and the head of its error), its peak
resident memory (the child's own rusage) and its wall time, against its --timeout when it has one. The goal is
that every case ends by itself with an error, under 1 GB, and within 1.5x of its timeout.

Given a second program (a `vantrel-cli` built from another revision), every case also runs under it in the same
session, so the figures before and after a change come from one machine state. Each child runs under an
address-space limit so that a case without bounds fails inside the child instead of taking the machine.

usage: bench/scripts/hostile_queries.py [build dir] [source tree] [baseline vantrel-cli]
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

ADDRESS_SPACE_LIMIT = 8 << 30  # bytes, per child
WALL_LIMIT = 150.0  # seconds, per child; a case still running then is killed and reported so


def numbers(n):
    return "[" + ", ".join(str(i) for i in range(1, n + 1)) + "]"


def cases():
    unwinds = " ".join(f"UNWIND [1, 2] AS u{i}" for i in range(24)) + " RETURN count(*)"
    chain = "MATCH (a)" + "-->()" * 999 + "-->(b) RETURN count(*)"
    wide = "UNWIND " + numbers(1000) + " AS a UNWIND " + numbers(1000) + " AS b RETURN " + ", ".join(
        f"a + {i} AS c{i}" for i in range(20))
    in_list = "MATCH (n) WHERE n.name IN [" + ", ".join(f"'name{i}'" for i in range(500_000)) + "] RETURN count(*)"
    return [
        # (name, query, --timeout or None)
        ("24 chained UNWIND [1, 2]", unwinds, None),
        ("cartesian Function x Class", "MATCH (a:Function), (b:Class) RETURN count(*)", None),
        ("all variable-length paths", "MATCH p = (a)-[*]->(b) RETURN count(*)", None),
        ("1,000-hop pattern", chain, None),
        ("CALLS* without --timeout", "MATCH (a)-[:CALLS*]->(b) RETURN count(*)", None),
        ("1,000,000 rows of 20 columns", wide, None),
        ("reduce doubling a list", "RETURN reduce(acc = [1], x IN " + numbers(40) + " | acc + acc)", 2.0),
        ("reduce doubling a string", "RETURN reduce(s = 'x', x IN " + numbers(40) + " | s + s)", 2.0),
        ("nested list comprehensions", "RETURN [x IN " + numbers(3000) + " | [y IN " + numbers(3000) + " | x * y]]",
         2.0),
        ("nested reduce, no growth", "RETURN reduce(a = 0, x IN " + numbers(20000) + " | a + reduce(b = 0, y IN " +
         numbers(20000) + " | b + y))", 2.0),
        ("CALLS* with --timeout 2", "MATCH (a)-[:CALLS*]->(b) RETURN count(*)", 2.0),
        ("IN of 500,000 literals", in_list, 5.0),
    ]


def limit_child():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT))


def run_measured(program, graph, query, timeout):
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
            limit_child()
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
    killed = False
    deadline = started + WALL_LIMIT
    while True:
        waited, status, usage = os.wait4(pid, os.WNOHANG)
        if waited == pid:
            break
        if time.monotonic() > deadline and not killed:
            os.kill(pid, 9)
            killed = True
        time.sleep(0.01)
    wall = time.monotonic() - started
    err_file.seek(0)
    err = err_file.read().decode("utf-8", "replace")
    if os.WIFSIGNALED(status):
        ending = "signal %d" % os.WTERMSIG(status)
    else:
        ending = "exit %d" % os.WEXITSTATUS(status)
    if killed:
        ending = "killed at wall limit"
    peak_mb = usage.ru_maxrss / 1024.0
    return ending, err, peak_mb, wall


def error_head(err):
    lines = [line for line in err.splitlines() if line.strip()]
    if not lines:
        return ""
    text = lines[-1]
    return text if len(text) <= 110 else text[:107] + "..."


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build"
    source = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib/python3.11"
    baseline = sys.argv[3] if len(sys.argv) > 3 else None
    program = os.path.join(build_dir, "bin", "vantrel-cli")
    work = tempfile.mkdtemp()
    try:
        graph = os.path.join(work, "graph.tsl")
        started = time.monotonic()
        subprocess.run([program, "build", source, "--output", graph], check=True, stdout=subprocess.DEVNULL)
        print(f"built {graph} from {source} in {time.monotonic() - started:.1f} s "
              f"({os.path.getsize(graph) / 1e6:.1f} MB)")
        idle = run_measured(program, graph, "RETURN 1", None)
        print(f"baseline query RETURN 1: peak {idle[2]:.0f} MB, {idle[3]:.2f} s (the loaded graph alone)")
        programs = [("this build", program)] + ([("baseline", baseline)] if baseline else [])
        for label, prog in programs:
            print(f"\n== {label}: {prog}")
            print(f"{'case':34} {'ending':22} {'peak MB':>8} {'wall s':>7} {'timeout':>7} {'x':>5}  error")
            for name, query, timeout in cases():
                ending, err, peak, wall = run_measured(prog, graph, query, timeout)
                ratio = f"{wall / timeout:.2f}" if timeout else "-"
                shown_timeout = f"{timeout:g}" if timeout else "-"
                print(f"{name:34} {ending:22} {peak:8.0f} {wall:7.2f} {shown_timeout:>7} {ratio:>5}  {error_head(err)}",
                      flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
