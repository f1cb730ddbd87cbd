#!/usr/bin/python3
"""Warm `cypher_query` of callers by name through `tessel-mcp-server` over standard input and output.

Builds the code graph of a large real tree with `vantrel-cli build` (default: the system Python's standard
library), starts the server on it and measures, end to end on the client's side of the pipes:
- start-up to first answer: from spawning the server to the answer of `initialize` (the graph is loaded before
  the server reads its input) and of the first `cypher_query`;
- 1,000 warm `cypher_query` calls of "callers of <name>", names rotating over functions of the graph: p50, p95;
- the baseline of the same run: 1,000 `ping` calls through the same pipes (framing, JSON and the worker hand-off
  without the graph), so the ratio shows what the query and its envelope add.

usage: graph_mcp_cypher.py [--build-dir build] [--tree /usr/lib/python3.11] [--calls 1000]
"""

import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

# Callers of a function by name, in the two ways agents write it: anchored on the named function, and with the
# pattern read from the caller (the engine plans the two differently, so both are reported).
CALLERS = {
    "anchored": "MATCH (f:Function {name: $name})<-[:CALLS]-(c:Function) RETURN c.qualified_name AS caller LIMIT 50",
    "caller-first": "MATCH (c:Function)-[:CALLS]->(f:Function {name: $name}) RETURN c.qualified_name AS caller LIMIT 50",
}
NAMES = ("MATCH (c:Function)-[:CALLS]->(f:Function) WITH f.name AS name, count(c) AS callers "
         "RETURN name ORDER BY callers DESC, name LIMIT 100")


class Server:
    def __init__(self, program, graph, options=()):
        self.process = subprocess.Popen([program, "--graph", str(graph), *options], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.next_id = 0

    def call(self, method, params=None):
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.process.stdin.write((json.dumps(message) + "\n").encode())
        self.process.stdin.flush()
        answer = json.loads(self.process.stdout.readline())
        if answer.get("id") != self.next_id or "error" in answer:
            raise SystemExit(f"unexpected answer: {str(answer)[:300]}")
        return answer["result"]

    def notify(self, method):
        self.process.stdin.write((json.dumps({"jsonrpc": "2.0", "method": method}) + "\n").encode())
        self.process.stdin.flush()

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def cypher(server, query, params=None):
    arguments = {"query": query}
    if params:
        arguments["params"] = params
    result = server.call("tools/call", {"name": "cypher_query", "arguments": arguments})
    if result.get("isError"):
        raise SystemExit(result["content"][0]["text"])
    return result


def percentiles(samples):
    ordered = sorted(samples)
    return ordered[len(ordered) // 2], ordered[min(len(ordered) - 1, len(ordered) * 95 // 100)]


def timed_calls(count, call):
    samples = []
    for i in range(count):
        start = time.perf_counter()
        call(i)
        samples.append((time.perf_counter() - start) * 1000)
    return samples


def build_graph(bin_dir, tree, scratch):
    """The graph of the tree built by `vantrel-cli build` into the scratch folder, its time and size printed."""
    graph = scratch / "tree.tsl"
    start = time.perf_counter()
    subprocess.run([str(bin_dir / "vantrel-cli"), "build", tree, "-o", str(graph)], check=True,
                   stdout=subprocess.DEVNULL)
    print(f"build of {tree}: {time.perf_counter() - start:.1f} s, graph {graph.stat().st_size / 1e6:.1f} MB")
    return graph


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--tree", default="/usr/lib/python3.11")
    parser.add_argument("--calls", type=int, default=1000)
    args = parser.parse_args()
    bin_dir = pathlib.Path(args.build_dir) / "bin"
    with tempfile.TemporaryDirectory() as scratch:
        graph = build_graph(bin_dir, args.tree, pathlib.Path(scratch))

        start = time.perf_counter()
        server = Server(str(bin_dir / "tessel-mcp-server"), graph)
        server.call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                   "clientInfo": {"name": "bench", "version": "1"}})
        initialize_ms = (time.perf_counter() - start) * 1000
        server.notify("notifications/initialized")
        cypher(server, CALLERS["anchored"], {"name": "main"})
        startup_ms = (time.perf_counter() - start) * 1000
        names = [row[0] for row in cypher(server, NAMES)["structuredContent"]["rows"]]
        if not names:
            raise SystemExit("the graph holds no calls")
        query_ms = {}
        engine_ms = {}
        for shape, statement in CALLERS.items():
            # Warm-up: every name once, so the parse and plan caches hold the statement.
            for name in names:
                cypher(server, statement, {"name": name})
            inside = []

            def one_call(i, statement=statement, inside=inside):
                result = cypher(server, statement, {"name": names[i % len(names)]})
                inside.append(result["structuredContent"]["diagnostics"]["elapsed_ms"])

            query_ms[shape] = timed_calls(args.calls, one_call)
            engine_ms[shape] = inside
        ping_ms = timed_calls(args.calls, lambda i: server.call("ping"))
        server.close()

    ping_p50, ping_p95 = percentiles(ping_ms)
    print(f"start-up to the initialize answer: {initialize_ms:.1f} ms; to the first cypher_query answer: "
          f"{startup_ms:.1f} ms")
    print(f"baseline ping through the same pipes: p50 {ping_p50:.3f} ms, p95 {ping_p95:.3f} ms")
    for shape in CALLERS:
        query_p50, query_p95 = percentiles(query_ms[shape])
        engine_p50, _ = percentiles(engine_ms[shape])
        print(f"cypher_query callers by name ({shape}), {args.calls} warm calls: p50 {query_p50:.3f} ms, "
              f"p95 {query_p95:.3f} ms, mean {statistics.fmean(query_ms[shape]):.3f} ms (goal p50 <= 2 ms); "
              f"statement alone p50 {engine_p50:.3f} ms; ratio to ping p50 {query_p50 / ping_p50:.1f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
