#!/usr/bin/python3
"""The global top-20 of called functions, with and without the callers' label, warm through the graph MCP server.

The graph is shaped like a code graph: N functions (default 1,000,000) and 20,000 modules, each function calling
two others (one call spread evenly, one drawn so that a few hundred functions take most calls) and the modules
calling the first thousand functions. It is made by the test-only statement runner and saved as a `.tsl`, then
served by `tessel-mcp-server --graph`; each statement is asked `--calls` times after a warming call and the
median client-side time is printed, beside the ratio of the labelled forms to the unlabelled one.

usage: labelled_top_callers.py [--build-dir build] [--functions 1000000] [--calls 9] [--graph PATH]
"""

import argparse
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

from graph_mcp_cypher import Server, cypher

QUERIES = {
    "unlabelled": "MATCH ()-[:CALLS]->(f:Function) RETURN f.name AS name, count(*) AS c ORDER BY c DESC LIMIT 20",
    "Function callers": "MATCH (c:Function)-[:CALLS]->(f:Function) RETURN f.name AS name, count(*) AS c ORDER BY c DESC LIMIT 20",
    "Module callers": "MATCH (c:Module)-[:CALLS]->(f:Function) RETURN f.name AS name, count(*) AS c ORDER BY c DESC LIMIT 20",
}


def statements(n):
    out = [f"UNWIND range(0,{n - 1}) AS i CREATE (:Function {{id: i, name: 'f' + toString(i)}})",
           "UNWIND range(0,19999) AS i CREATE (:Module {id: 1000000000 + i, name: 'm' + toString(i)})"]
    chunk = 250_000
    for lo in range(0, n, chunk):
        hi = min(n, lo + chunk) - 1
        out.append(f"UNWIND range({lo},{hi}) AS i MATCH (a:Function {{id: i}}), "
                   f"(b:Function {{id: (i * 7919 + 13) % {n}}}) CREATE (a)-[:CALLS]->(b)")
        out.append(f"UNWIND range({lo},{hi}) AS i MATCH (a:Function {{id: (i * 31) % {n}}}), "
                   f"(b:Function {{id: toInteger(floor({n} * ((i % 9973) / 9973.0) ^ 4))}}) CREATE (a)-[:CALLS]->(b)")
    out.append("UNWIND range(0,99999) AS i MATCH (a:Module {id: 1000000000 + i % 20000}), "
               "(b:Function {id: (i * 13) % 1000}) CREATE (a)-[:CALLS]->(b)")
    return "\n;\n".join(out) + "\n;\n"


def make_graph(build, n, path):
    run = subprocess.run([str(build / "engine" / "cypher_statement_runner"), "--save", str(path)],
                         input=statements(n), capture_output=True, text=True)
    if run.returncode != 0 or '"error"' in run.stdout:
        sys.exit(f"the graph was not made: {run.stdout[-2000:]} {run.stderr[-2000:]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--functions", type=int, default=1_000_000)
    parser.add_argument("--calls", type=int, default=9)
    parser.add_argument("--graph")
    args = parser.parse_args()
    build = pathlib.Path(args.build_dir).resolve()
    with tempfile.TemporaryDirectory() as home:
        graph = pathlib.Path(args.graph) if args.graph else pathlib.Path(home) / "calls.tsl"
        if not graph.exists():
            make_graph(build, args.functions, graph)
        server = Server(build / "bin" / "tessel-mcp-server", graph)
        try:
            server.call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                       "clientInfo": {"name": "labelled-top-callers", "version": "1"}})
            server.notify("notifications/initialized")
            medians = {}
            for name, query in QUERIES.items():
                cypher(server, query)
                times = []
                for _ in range(args.calls):
                    started = time.perf_counter()
                    cypher(server, query)
                    times.append((time.perf_counter() - started) * 1000)
                medians[name] = statistics.median(times)
        finally:
            server.close()
    for name, ms in medians.items():
        print(f"{name:18} {ms:8.2f} ms  {ms / medians['unlabelled']:5.2f}x the unlabelled top-20")


if __name__ == "__main__":
    main()
