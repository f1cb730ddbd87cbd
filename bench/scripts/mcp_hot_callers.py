#!/usr/bin/python3
"""Warm `cypher_query` of every caller of the most-called function through the graph MCP server over stdio.

The answer holds far more rows than the response budget lets through, so each call pays for the budget step
that cuts it to a preview. Measured on the client's side of the pipes over `--calls` warm calls (p50, p95),
the server's CPU time per call (the time on a CPU of every thread of the server process over the bounded calls,
from /proc, in nanoseconds), beside the statement's own time inside the server (the `elapsed_ms` the full answer
reports, p50 over the same number of calls), and per bounded call its round trip less that call's own statement time
(what the server and the pipes add to the statement, free of the statement's own spread).

With `--against OLD_PROGRAM`, the same calls go to two servers on the same graph, so that a change is measured
against the program before it. Nothing may favour one side but the programs themselves:
- the calls alternate one at a time (or in turns of `--round` calls) in the order A B B A A B ..., so each side as
  often goes first as second and as often follows itself as the other, and a change in the machine's load falls
  on both alike;
- the servers are started `--starts` times, afresh each time, each side in turn started first and taking the
  first turn, so where a process happens to land (its cores, its memory layout) is averaged over several
  processes on each side;
- each process is warmed by the same calls before it is measured, and the full answers that give the statement's
  own time are asked in a phase of their own, apart from the bounded calls whose time and CPU are measured.
- the resident memory of each process (and its peak) is read when its calls are done, before it is stopped.
Run against itself (`--against` the same binary), the two sides should agree within the noise; the ratio such a
run prints is the benchmark's own error.

`--max-response-bytes N` is passed to every server started (both sides and the one that finds the hottest
function): on a large graph the full answer that gives the statement's own time is past the server's default
response limit and is refused, so the limit must be raised for the run to measure at all.

usage: mcp_hot_callers.py GRAPH [--build-dir build] [--program PATH] [--against PATH] [--calls 1000]
                          [--starts 4] [--warm 50] [--round 1] [--id ID] [--max-response-bytes N]
       (make GRAPH with `build/bin/vantrel-cli build . --output /tmp/front.tsl`)
"""

import argparse
import json
import os
import pathlib
import re
import sys
import time

from graph_mcp_cypher import Server

HOTTEST = ("MATCH (c:Function)-[:CALLS]->(f:Function) WITH f.id AS id, count(c) AS callers "
           "RETURN id, callers ORDER BY callers DESC, id LIMIT 1")
CALLERS = "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN c.id AS caller, c.name AS name"
TICKS = os.sysconf("SC_CLK_TCK")


def cypher(server, arguments):
    result = server.call("tools/call", {"name": "cypher_query", "arguments": arguments})
    if result.get("isError"):
        raise SystemExit(result["content"][0]["text"])
    return result


ELAPSED = re.compile(r'"elapsed_ms":([0-9.eE+-]+)')


def own_elapsed_ms(answer):
    """The statement's own time inside the server for this very call: the diagnostics of the envelope, or of
    the preview's text where the budget cut the answer to one."""
    structured = answer.get("structuredContent", {})
    if "diagnostics" in structured:
        return structured["diagnostics"]["elapsed_ms"]
    found = ELAPSED.search(answer["content"][0]["text"])
    if found is None:
        raise SystemExit("the answer states no elapsed_ms")
    return float(found.group(1))


def cpu_nanoseconds(pid):
    """The time every thread of the process has spent on a CPU: the first field of each thread's schedstat, in
    nanoseconds. Where the kernel keeps no schedstat, the process's user and system ticks (fields 14 and 15 of
    /proc/PID/stat, counted after the parenthesised command name)."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                    total += int(stat.read().split()[0])
            except FileNotFoundError:  # the thread ended meanwhile
                pass
        return total
    except (FileNotFoundError, IndexError, ValueError):
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1_000_000_000 // TICKS


def memory_kib(pid):
    """The process's resident memory and its peak (VmRSS, VmHWM of /proc/PID/status), in KiB."""
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                fields[name] = int(value.split()[0])
    return fields["VmRSS"], fields["VmHWM"]


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(len(ordered) * fraction))]


def alternating(sides, calls, round_calls=1):
    """The turns of `calls` calls of each side: a turn is one side's next `round_calls` calls (fewer at the end),
    and the sides take their turns in the order A B, then B A, and so on (A B B A A B ...)."""
    done = 0
    while done < calls:
        count = min(round_calls, calls - done)
        for side in sides if (done // round_calls) % 2 == 0 else sides[::-1]:
            yield side, count
        done += count


class Side:
    def __init__(self, label, program, options=()):
        self.label = label
        self.program = program
        self.options = options
        self.server = None
        self.round_trip_ms = []
        self.engine_ms = []
        self.server_ms = []
        self.cpu_ns = 0
        self.answer_bytes = 0
        self.resident_kib = []
        self.peak_kib = []

    def start(self, graph):
        self.server = Server(self.program, graph, self.options)
        self.server.call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                        "clientInfo": {"name": "bench", "version": "1"}})

    def stop(self):
        resident, peak = memory_kib(self.server.process.pid)
        self.resident_kib.append(resident)
        self.peak_kib.append(peak)
        self.server.close()
        self.server = None

    def cpu(self):
        return cpu_nanoseconds(self.server.process.pid)

    def engine_call(self, full):
        self.engine_ms.append(cypher(self.server, full)["structuredContent"]["diagnostics"]["elapsed_ms"])

    def timed_call(self, bounded):
        start = time.perf_counter()
        answer = cypher(self.server, bounded)
        self.round_trip_ms.append((time.perf_counter() - start) * 1000)
        self.server_ms.append(self.round_trip_ms[-1] - own_elapsed_ms(answer))
        self.answer_bytes = len(json.dumps(answer))

    def report(self):
        calls = len(self.round_trip_ms)
        print(f"{self.label}: {calls} warm calls: p50 {percentile(self.round_trip_ms, 0.5):.3f} ms, "
              f"p95 {percentile(self.round_trip_ms, 0.95):.3f} ms; less the call's own statement: "
              f"p50 {percentile(self.server_ms, 0.5):.3f} ms, p90 {percentile(self.server_ms, 0.9):.3f} ms; server CPU {self.cpu_ns / calls / 1e6:.3f} ms "
              f"per call; the statement inside the server: p50 {percentile(self.engine_ms, 0.5):.3f} ms; "
              f"resident at the end of a start {max(self.resident_kib) / 1024:.1f} MiB, "
              f"peak {max(self.peak_kib) / 1024:.1f} MiB (the largest of the starts)")


def measure(sides, graph, bounded, full, calls, warm, round_calls, first):
    """One start of the servers, `first` of them started first and taking the first turn: warm-up, then the full
    and the bounded calls."""
    sides = sides[first:] + sides[:first]
    for side in sides:
        side.start(graph)
    try:
        for side, count in alternating(sides, warm, round_calls):  # the parse and plan caches, the allocator's pools
            for _ in range(count):
                cypher(side.server, bounded)
                cypher(side.server, full)
        for side, count in alternating(sides, calls, round_calls):
            for _ in range(count):
                side.engine_call(full)
        before = [side.cpu() for side in sides]
        for side, count in alternating(sides, calls, round_calls):
            for _ in range(count):
                side.timed_call(bounded)
        for side, start in zip(sides, before):
            side.cpu_ns += side.cpu() - start
    finally:
        for side in sides:
            side.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("graph")
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--program", help="the server to measure (default: BUILD_DIR/bin/vantrel-mcp)")
    parser.add_argument("--against", help="an older server binary to measure call by call beside it")
    parser.add_argument("--calls", type=int, default=1000)
    parser.add_argument("--starts", type=int, default=4, help="fresh server processes per side, the calls shared out")
    parser.add_argument("--warm", type=int, default=50, help="warm-up calls of each process before it is measured")
    parser.add_argument("--round", type=int, default=1,
                        help="calls of one side in a row before the other side's turn (1: they alternate call by call)")
    parser.add_argument("--id", help="the function to ask for, instead of the most-called one the graph answers")
    parser.add_argument("--max-response-bytes", type=int,
                        help="the response limit of every server started (the full answer of a large graph is "
                             "past the default limit)")
    args = parser.parse_args()
    if args.calls < 1 or args.starts < 1 or args.round < 1 or args.warm < 0:
        raise SystemExit("--calls, --starts and --round must be at least 1, --warm at least 0")
    if args.max_response_bytes is not None and args.max_response_bytes < 1:
        raise SystemExit("--max-response-bytes must be at least 1")
    options = () if args.max_response_bytes is None else ("--max-response-bytes", str(args.max_response_bytes))
    program = args.program or str(pathlib.Path(args.build_dir) / "bin" / "vantrel-mcp")
    sides = [Side("new", program, options)]
    if args.against:
        sides.append(Side("old", args.against, options))
    probe = Server(program, args.graph, options)
    probe.call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                              "clientInfo": {"name": "bench", "version": "1"}})
    if args.id:
        hottest = args.id
        callers = cypher(probe, {"query": "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN count(c)",
                                 "params": {"id": hottest}})["structuredContent"]["rows"][0][0]
    else:
        hottest, callers = cypher(probe, {"query": HOTTEST})["structuredContent"]["rows"][0]
    probe.close()
    bounded = {"query": CALLERS, "params": {"id": hottest}}
    full = dict(bounded, _response={"mode": "full"})
    starts = min(args.starts, args.calls)
    for start in range(starts):
        calls = args.calls // starts + (1 if start < args.calls % starts else 0)
        measure(sides, args.graph, bounded, full, calls, args.warm, args.round, start % len(sides))
    print(f"callers of {hottest}: {callers} rows; bounded answer {sides[0].answer_bytes} bytes; "
          f"{starts} starts of each server")
    for side in sides:
        side.report()
    if len(sides) == 2:
        new, old = sides
        print(f"new/old: p50 round trip {percentile(new.round_trip_ms, 0.5) / percentile(old.round_trip_ms, 0.5):.3f}, "
              f"server CPU {new.cpu_ns / old.cpu_ns:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
