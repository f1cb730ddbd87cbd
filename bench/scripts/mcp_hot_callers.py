#!/usr/bin/python3
"""Warm `cypher_query` of every caller of the most-called function through `tessel-mcp-server` over stdio.

The answer holds far more rows than the response budget lets through, so each call pays for the budget step
that cuts it to a preview. Measured on the client's side of the pipes over `--calls` warm calls (p50, p95),
beside the statement's own time inside the server (the `elapsed_ms` the full answer reports, p50 over the same
number of calls).

usage: mcp_hot_callers.py GRAPH [--build-dir build] [--calls 1000] [--id ID]
       (make GRAPH with `build/bin/vantrel-cli build . --output /tmp/front.tsl`)
"""

import argparse
import json
import pathlib
import sys
import time

from graph_mcp_cypher import Server

HOTTEST = ("MATCH (c:Function)-[:CALLS]->(f:Function) WITH f.id AS id, count(c) AS callers "
           "RETURN id, callers ORDER BY callers DESC, id LIMIT 1")
CALLERS = "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN c.id AS caller, c.name AS name"


def cypher(server, arguments):
    result = server.call("tools/call", {"name": "cypher_query", "arguments": arguments})
    if result.get("isError"):
        raise SystemExit(result["content"][0]["text"])
    return result


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(len(ordered) * fraction))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("graph")
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--calls", type=int, default=1000)
    parser.add_argument("--id", help="the function to ask for, instead of the most-called one the graph answers")
    args = parser.parse_args()
    server = Server(str(pathlib.Path(args.build_dir) / "bin" / "tessel-mcp-server"), args.graph)
    server.call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                               "clientInfo": {"name": "bench", "version": "1"}})
    if args.id:
        hottest = args.id
        callers = cypher(server, {"query": "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN count(c)",
                                  "params": {"id": hottest}})["structuredContent"]["rows"][0][0]
    else:
        hottest, callers = cypher(server, {"query": HOTTEST})["structuredContent"]["rows"][0]
    bounded = {"query": CALLERS, "params": {"id": hottest}}
    full = dict(bounded, _response={"mode": "full"})
    for _ in range(20):  # warm the parse and plan caches
        cypher(server, bounded)
    engine_ms = [cypher(server, full)["structuredContent"]["diagnostics"]["elapsed_ms"] for _ in range(args.calls)]
    answer_bytes = 0
    round_trip_ms = []
    for _ in range(args.calls):
        start = time.perf_counter()
        answer = cypher(server, bounded)
        round_trip_ms.append((time.perf_counter() - start) * 1000)
        answer_bytes = len(json.dumps(answer))
    server.close()
    print(f"callers of {hottest}: {callers} rows; bounded answer {answer_bytes} bytes")
    print(f"cypher_query, {args.calls} warm calls: p50 {percentile(round_trip_ms, 0.5):.3f} ms, "
          f"p95 {percentile(round_trip_ms, 0.95):.3f} ms")
    print(f"the statement inside the server: p50 {percentile(engine_ms, 0.5):.3f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
