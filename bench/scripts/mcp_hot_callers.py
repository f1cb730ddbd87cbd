#!/usr/bin/python3
"""Warm `cypher_query` of every caller of the most-called function through the graph MCP server over stdio.

The answer holds far more rows than the response budget lets through, so each call pays for the budget step
that cuts it to a preview. Measured on the client's side of the pipes over `--calls` warm calls (p50, p95),
the server's CPU time per call (user + system of the server process over the same calls, from /proc), beside
the statement's own time inside the server (the `elapsed_ms` the full answer reports, p50 over the same number
of calls).

With `--against OLD_PROGRAM`, the same calls go to two servers started side by side on the same graph, in
alternating rounds of `--round` calls (the machine's noise falls on both alike), and the bounded answers of the
two are measured alike.

usage: mcp_hot_callers.py GRAPH [--build-dir build] [--program PATH] [--against PATH] [--calls 1000] [--id ID]
       (make GRAPH with `build/bin/vantrel-cli build . --output /tmp/front.tsl`)
"""

import argparse
import json
import os
import pathlib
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


def cpu_seconds(server):
    # Fields 14 and 15 of /proc/PID/stat (utime, stime), counted after the parenthesised command name.
    with open(f"/proc/{server.process.pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(len(ordered) * fraction))]


class Side:
    def __init__(self, label, program, graph):
        self.label = label
        self.server = Server(program, graph)
        self.server.call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                        "clientInfo": {"name": "bench", "version": "1"}})
        self.round_trip_ms = []
        self.engine_ms = []
        self.cpu = 0.0
        self.answer_bytes = 0

    def run(self, bounded, full, calls):
        for _ in range(calls):
            self.engine_ms.append(cypher(self.server, full)["structuredContent"]["diagnostics"]["elapsed_ms"])
        before = cpu_seconds(self.server)
        for _ in range(calls):
            start = time.perf_counter()
            answer = cypher(self.server, bounded)
            self.round_trip_ms.append((time.perf_counter() - start) * 1000)
        self.answer_bytes = len(json.dumps(answer))
        self.cpu += cpu_seconds(self.server) - before

    def report(self):
        calls = len(self.round_trip_ms)
        print(f"{self.label}: {calls} warm calls: p50 {percentile(self.round_trip_ms, 0.5):.3f} ms, "
              f"p95 {percentile(self.round_trip_ms, 0.95):.3f} ms; server CPU {self.cpu / calls * 1000:.3f} ms "
              f"per call; the statement inside the server: p50 {percentile(self.engine_ms, 0.5):.3f} ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("graph")
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--program", help="the server to measure (default: BUILD_DIR/bin/vantrel-mcp)")
    parser.add_argument("--against", help="an older server binary to measure in alternating rounds")
    parser.add_argument("--calls", type=int, default=1000)
    parser.add_argument("--round", type=int, default=50, help="calls per side before the other side's turn")
    parser.add_argument("--id", help="the function to ask for, instead of the most-called one the graph answers")
    args = parser.parse_args()
    program = args.program or str(pathlib.Path(args.build_dir) / "bin" / "vantrel-mcp")
    sides = [Side("new", program, args.graph)]
    if args.against:
        sides.append(Side("old", args.against, args.graph))
    first = sides[0].server
    if args.id:
        hottest = args.id
        callers = cypher(first, {"query": "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN count(c)",
                                 "params": {"id": hottest}})["structuredContent"]["rows"][0][0]
    else:
        hottest, callers = cypher(first, {"query": HOTTEST})["structuredContent"]["rows"][0]
    bounded = {"query": CALLERS, "params": {"id": hottest}}
    full = dict(bounded, _response={"mode": "full"})
    for side in sides:
        for _ in range(20):  # warm the parse and plan caches
            cypher(side.server, bounded)
    done = 0
    while done < args.calls:
        calls = min(args.round, args.calls - done)
        for side in sides if (done // args.round) % 2 == 0 else reversed(sides):
            side.run(bounded, full, calls)
        done += calls
    for side in sides:
        side.server.close()
    print(f"callers of {hottest}: {callers} rows; bounded answer {sides[0].answer_bytes} bytes")
    for side in sides:
        side.report()
    if len(sides) == 2:
        new, old = sides
        print(f"new/old: p50 round trip {percentile(new.round_trip_ms, 0.5) / percentile(old.round_trip_ms, 0.5):.2f}, "
              f"server CPU {new.cpu / old.cpu:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
