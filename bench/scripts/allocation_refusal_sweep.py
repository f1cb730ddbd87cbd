#!/usr/bin/env python3
"""Refuse each allocation of a run in turn and count how the runs end; group the aborts by where they start.

    bench/scripts/allocation_refusal_sweep.py BUILD_DIR [--program server|query|build ...] [--jobs 6]
        [--from-main] [--every K] [--classes 20] [--preload LIBRARY]

Each program runs once counted (THROWING_NEW_COUNT_TO) to learn how many allocations it makes, then once per
allocation number N with THROWING_NEW_AT=N: the Nth request throws std::bad_alloc, as it does when memory runs out.
A run ends well when it answers as the counted run did, or with the out-of-memory exit (status 1, stderr naming
out of memory) before it answered anything; a server run also when it answers the refused request with the
out-of-memory error (by a null id when the request's own line could not be read) and goes on to the next.
A run killed by a signal is an abort: the preloaded library writes its frames (THROWING_NEW_TRACE_ABORT), and
the sweep names them with addr2line and groups the aborts by the first frames of this program's own code.

The programs run on the shop fixture: `vantrel-cli build` of a copy of it, `vantrel-cli query` of the built graph,
and `tessel-mcp-server --graph` on it answering initialize and one cypher_query. `--from-main` counts from the
start of main (refusals in static initialisation cannot be answered by any program).
"""

import argparse
import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
SHOP = REPO / "tests" / "fixtures" / "loader" / "shop"
SERVER_REQUESTS = "".join(json.dumps(message) + "\n" for message in [
    {"jsonrpc": "2.0", "id": 1, "method": "initialize",
     "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "sweep", "version": "1"}}},
    {"jsonrpc": "2.0", "method": "notifications/initialized"},
    {"jsonrpc": "2.0", "id": 2, "method": "tools/call",
     "params": {"name": "cypher_query", "arguments": {"query": "RETURN 1 AS one"}}},
])
HANG_GUARD_SECONDS = 60
# Frames of the runtime and the library that sit between the refusal and this program's code.
RUNTIME_FRAME = re.compile(r"^(std::|__gnu_cxx::|__cxxabiv1::|__cxa_|_Unwind|__gxx_|abort|raise|__pthread|"
                           r"pthread_|__libc|__GI_|operator new|allocate|write_frames|\?\?|nlohmann::|"
                           r"__restore_rt|__tls_get|start_thread|clone|gsignal|_Z|\(anon\)::(write_frames|allocate))")


class Program:
    def __init__(self, name, argv, stdin=None, cwd=None):
        self.name, self.argv, self.stdin, self.cwd = name, argv, stdin, cwd

    def run(self, env, number=0):
        # "{n}" in an argument is the run's own number: runs side by side write files of their own.
        argv = [argument.replace("{n}", str(number)) for argument in self.argv]
        try:
            return subprocess.run(argv, input=self.stdin, capture_output=True, text=True, env=env,
                                  cwd=self.cwd, timeout=HANG_GUARD_SECONDS, check=False)
        except subprocess.TimeoutExpired:
            return None


def programs(build, scratch):
    cli = str(build / "bin" / "vantrel-cli")
    server = str(build / "bin" / "tessel-mcp-server")
    tree = scratch / "shop"
    shutil.copytree(SHOP, tree)
    graph = scratch / "graph.tsl"
    built = subprocess.run([cli, "build", str(tree), "--output", str(graph)], capture_output=True, text=True)
    if built.returncode != 0:
        sys.exit(f"build of the shop tree failed: {built.stderr}")
    return {
        "build": Program("build", [cli, "build", str(tree), "--output", str(scratch / "swept-{n}.tsl")]),
        "query": Program("query", [cli, "query", "--graph", str(graph), "--format", "json", "MATCH (n) RETURN count(n)"]),
        "server": Program("server", [server, "--graph", str(graph)], stdin=SERVER_REQUESTS),
    }


def server_verdict(run):
    """"ok" (both requests answered as asked), "oom answered" (the server went on and answered each request,
    the refused one with the out-of-memory error: by its id, or by a null id when its line could not be read),
    "oom" (ended with the out-of-memory exit before answering anything) or "status N"."""
    messages = [json.loads(line) for line in run.stdout.splitlines() if line.strip()]
    answered = {m.get("id") for m in messages if m.get("id") is not None}
    refused = [m for m in messages if m.get("error", {}).get("message") == "internal error: out of memory"]
    if run.returncode == 0 and answered <= {1, 2}:
        unread = {1, 2} - answered
        if not unread and not refused:
            return "ok"
        unread_answers = [m for m in refused if m.get("id") is None]
        if refused and len(unread_answers) >= len(unread) and len(messages) == len(answered) + len(unread_answers):
            return "oom answered"
    if not messages and run.returncode == 1 and "out of memory" in run.stderr:
        return "oom"
    return f"status {run.returncode}"


def verdict(program, run, counted):
    """"ok", "oom", "oom answered", "hang", "signal N" or "status N"."""
    if run is None:
        return "hang"
    if run.returncode < 0:
        return f"signal {-run.returncode}"
    if program.name == "server":
        return server_verdict(run)
    if run.returncode == 0 and (program.name == "build" or run.stdout == counted.stdout):
        return "ok"
    if run.returncode == 1 and "out of memory" in run.stderr:
        return "oom"
    return f"status {run.returncode}"


FRAME = re.compile(r"^(?P<binary>[^(\s]+)\((?P<symbol>[^)]*)\)\s*\[0x[0-9a-f]+\]$")


def frames(stderr):
    if "abort frames:" not in stderr:
        return []
    body = stderr.split("abort frames:\n", 1)[1].split("end of frames", 1)[0]
    found = []
    for line in body.splitlines():
        match = FRAME.match(line.strip())
        if match:
            found.append((match["binary"], match["symbol"]))
    return found


def short_name(function):
    """A demangled name without its parameters and template arguments."""
    function = function.replace("(anonymous namespace)", "{anon}").split("(", 1)[0]
    while "<" in function:
        shorter = re.sub(r"<[^<>]*>", "", function)
        if shorter == function:
            break
        function = shorter
    return function.replace("{anon}", "(anon)")


def named(binary, symbol, cache):
    """The function and line of a "binary(+offset)" frame, through addr2line."""
    key = (binary, symbol)
    if key not in cache:
        offset = symbol.split("+", 1)[-1] if symbol.startswith("+") else None
        if offset is None or not os.path.exists(binary):
            cache[key] = symbol.split("+", 1)[0] or binary
        else:
            # The return address is one past the call: look up the byte before it.
            address = hex(int(offset, 16) - 1)
            out = subprocess.run(["addr2line", "-f", "-C", "-e", binary, address], capture_output=True, text=True)
            lines = out.stdout.splitlines()
            where = lines[1].rsplit("/", 1)[-1] if len(lines) > 1 else ""
            cache[key] = f"{short_name(lines[0]) if lines else symbol} @ {where}"
    return cache[key]


def abort_class(stderr, cache, depth=3):
    names = [named(binary, symbol, cache) for binary, symbol in frames(stderr)]
    own = [name for name in names if not RUNTIME_FRAME.match(name)]
    return " <- ".join(own[:depth]) or " <- ".join(names[:8]) or "(no frames)"


def sweep(program, preload, jobs, from_main, every, scratch):
    base = dict(os.environ, LD_PRELOAD=str(preload), THROWING_NEW_TRACE_ABORT="1")
    if from_main:
        base["THROWING_NEW_FROM_MAIN"] = "1"
    counts = scratch / f"{program.name}.counts"
    counted = program.run(dict(base, THROWING_NEW_COUNT_TO=str(counts)))
    if counted is None or counted.returncode != 0:
        sys.exit(f"{program.name}: the counted run failed: {counted and counted.stderr}")
    requests = int(counts.read_text().split()[0])

    def one(number):
        run = program.run(dict(base, THROWING_NEW_AT=str(number)), number)
        for left in scratch.glob(f"swept-{number}.tsl*"):
            left.unlink()
        return number, run

    tally = collections.Counter()
    classes = collections.defaultdict(list)
    cache = {}
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for number, run in pool.map(one, range(1, requests + 1, every)):
            kind = verdict(program, run, counted)
            tally[kind] += 1
            if kind.startswith("signal") or kind.startswith("status") or kind == "hang":
                detail = abort_class(run.stderr, cache) if run is not None and kind.startswith("signal") else (
                    (run.stderr.strip().splitlines() or ["(no stderr)"])[-1][:160] if run is not None else "hang")
                classes[f"{kind}: {detail}"].append(number)
    return requests, tally, classes


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=Path)
    parser.add_argument("--program", action="append", choices=["server", "query", "build"])
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--from-main", action="store_true")
    parser.add_argument("--every", type=int, default=1, help="sweep every Kth allocation only")
    parser.add_argument("--classes", type=int, default=25)
    parser.add_argument("--preload", type=Path, help="the refusing library (default: BUILD/tests/throwing_new.so)")
    args = parser.parse_args()
    preload = (args.preload or args.build / "tests" / "throwing_new.so").resolve()
    with tempfile.TemporaryDirectory(prefix="sweep-") as directory:
        scratch = Path(directory)
        chosen = programs(args.build.resolve(), scratch)
        for name in args.program or ["server", "query", "build"]:
            requests, tally, classes = sweep(chosen[name], preload, args.jobs, args.from_main, args.every, scratch)
            print(f"== {name}: {requests} allocations, {sum(tally.values())} runs: "
                  + ", ".join(f"{kind} {count}" for kind, count in sorted(tally.items())))
            ranked = sorted(classes.items(), key=lambda item: -len(item[1]))
            for key, numbers in ranked[:args.classes]:
                shown = ",".join(map(str, numbers[:6])) + ("..." if len(numbers) > 6 else "")
                print(f"  {len(numbers):5d}  {key}   [at {shown}]")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
