#!/usr/bin/python3
"""One-shot agent queries on the synthetic code graph of `load_csv_code_graph.py`, each in a fresh process.

Every query runs as its own `vantrel-cli query --graph G --format json` process, as an agent's shell call
does: the graph is opened from its saved form, the statement runs, the process ends. Printed per query: the
median wall seconds, CPU seconds (user + system of the child) and peak resident memory (MiB) over `--repeat`
rounds, the builds alternating within a round, and the rows of every build compared (sorted) on every query.

The graph is `--graph G.tsl` (a file saved by `load_csv_code_graph.py --keep DIR`, e.g. DIR/labelled.tsl),
`--disk ROOT` (a disk-mode root) or both. `--make-disk ROOT --tables DIR` first makes a disk-mode root from
the eight CSV tables that `load_csv_code_graph.py --keep DIR` left in DIR, through the MCP server the way a
user does (`--storage disk --writable`, one LOAD CSV per table, then `save_graph`), and prints its wall time,
peak and size on disk.

With `--baseline-build-dir OLD` OLD's `vantrel-cli` runs beside the build's and the ratios are printed.

With `--find-address-space-cap` each build's smallest address-space limit (RLIMIT_AS, to 8 MiB) at which each
query still answers with the rows it gives without a limit is found by bisection and printed per graph, so that
the disk root and the `.tsl` can be set side by side.

usage: fresh_open_code_graph.py [--build-dir build] [--baseline-build-dir OLD] [--graph G.tsl] [--disk ROOT]
                                [--make-disk ROOT --tables DIR [--chunk-rows N]] [--repeat 5] [--address-space-mib N]
                                [--find-address-space-cap] [--record-budget N] [--only return_1,callers,...]

`--record-budget N` runs every query with `--record-budget N` (disk-mode roots: the records reads keep).
"""

import argparse
import json
import os
import pathlib
import resource
import shutil
import statistics
import subprocess
import sys
import time

from graph_mcp_cypher import Server
from load_csv_code_graph import EDGE_TABLES, NODE_TABLES

# The agent's questions of a call graph on this graph's names, and the RETURN 1 floor. The popular draws of
# the generated graph lean to low numbers: fn:3000 is a hot function with thousands of callers.
QUERIES = [
    ("return_1", "RETURN 1 AS one", {}),
    ("callers", "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN c.id AS caller, c.name AS name",
     {"id": "fn:3000"}),
    ("callees", "MATCH (f:Function {id: $id})-[:CALLS]->(c:Function) RETURN c.id AS callee, c.name AS name",
     {"id": "fn:424242"}),
    ("impact_2_hops", "MATCH (c:Function)-[:CALLS*1..2]->(f:Function {id: $id}) RETURN count(DISTINCT c.id) AS n",
     {"id": "fn:5000"}),
    ("top_called", "MATCH (c:Function)-[:CALLS]->(f:Function) RETURN f.id AS id, count(c) AS n "
                   "ORDER BY n DESC, id LIMIT 20", {}),
    ("in_file", "MATCH (f:Function) WHERE f.file = $path RETURN f.id AS id, f.name AS name",
     {"path": "src/pkg17/file17.py"}),
    ("by_name", "MATCH (f:Function) WHERE f.name = $name RETURN f.id AS id, f.file AS path",
     {"name": "f424242"}),
]


# Options every `vantrel-cli query` is run with (`--record-budget N`).
QUERY_OPTIONS = []


def measured(cli, graph, query, params, address_space):
    """Wall seconds, CPU seconds (user + system), peak MiB and sorted rows of one fresh process."""
    def limit():
        if address_space:
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
    started = time.monotonic()
    child = subprocess.Popen([cli, "query", "--graph", str(graph), "--format", "json", "--params", json.dumps(params),
                              *QUERY_OPTIONS, query], stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limit)
    out = child.stdout.read()
    err = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - started
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        return {"error": err.decode(errors="replace").strip()[-300:] or f"status {status}", "wall": wall}
    rows = sorted(json.dumps(row) for row in json.loads(out)["rows"])
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "peak": usage.ru_maxrss / 1024.0, "rows": rows}


def smallest_cap_mib(cli, graph, query, params, rows):
    """The smallest address-space limit in MiB (to 8 MiB) under which the query answers `rows`: a limit is
    good when the process exits 0 with those rows, and every larger limit is taken to be good as well."""
    low, high = 8, 8
    while True:
        answer = measured(cli, graph, query, params, high << 20)
        if "error" not in answer and answer["rows"] == rows:
            break
        low, high = high, high * 2
        if high > (1 << 16):
            return None
    while high - low > 8:
        middle = (low + high) // 2
        answer = measured(cli, graph, query, params, middle << 20)
        if "error" not in answer and answer["rows"] == rows:
            high = middle
        else:
            low = middle
    return high


def find_caps(builds, graphs):
    print("\nsmallest address-space cap (MiB) at which each query answers")
    columns = [(kind, build, cli, graph) for kind, graph in graphs for build, cli in builds]
    print(f"  {'query':<15}" + "".join(f"{kind + ' ' + build:>16}" for kind, build, _, _ in columns))
    for name, query, params in QUERIES:
        cells = []
        for kind, build, cli, graph in columns:
            free = measured(cli, graph, query, params, 0)
            if "error" in free:
                cells.append(f"{'failed':>16}")
                continue
            cap = smallest_cap_mib(cli, graph, query, params, free["rows"])
            cells.append(f"{cap if cap else '-':>16}")
        print(f"  {name:<15}" + "".join(cells))


def table_pieces(tables, name, chunk_rows):
    """The CSV files a table is loaded from: the table itself, or with `chunk_rows` pieces of that many rows
    each (the header repeated), written beside the tables under "pieces/"."""
    if not chunk_rows:
        return [tables / f"{name}.csv"]
    pieces_dir = tables / "pieces"
    pieces_dir.mkdir(exist_ok=True)
    pieces = []
    with open(tables / f"{name}.csv") as source:
        header = source.readline()
        while True:
            lines = [line for _, line in zip(range(chunk_rows), source)]
            if not lines:
                break
            piece = pieces_dir / f"{name}.{len(pieces)}.csv"
            piece.write_text(header + "".join(lines))
            pieces.append(piece)
    return pieces


def make_disk(cli_dir, root, tables, chunk_rows=0):
    """A disk root made from the eight tables through the MCP server; with `chunk_rows` each table goes in
    pieces of that many rows, with a save after each, so that no one statement holds a whole table."""
    program = str(cli_dir / "bin" / "tessel-mcp-server")
    started = time.monotonic()
    server = Server(program, root, options=["--storage", "disk", "--writable", "--lease-label", "bench",
                                          "--allow-csv-import", str(tables), "--max-write-bytes", str(1 << 40)])
    server.call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                               "clientInfo": {"name": "bench", "version": "1"}})
    server.notify("notifications/initialized")
    for name, label, properties in NODE_TABLES:
        for piece in table_pieces(tables, name, chunk_rows):
            run_tool(server, "cypher_query", {"query": f"LOAD CSV WITH HEADERS FROM 'file:///{piece}' AS row "
                                                       f"CREATE (:{label} {properties})"})
            if chunk_rows:
                run_tool(server, "save_graph", {})
    run_tool(server, "save_graph", {})
    for name, rel, src, dst in EDGE_TABLES:
        for piece in table_pieces(tables, name, chunk_rows):
            run_tool(server, "cypher_query", {"query": f"LOAD CSV WITH HEADERS FROM 'file:///{piece}' AS row "
                                                       f"MATCH (a:{src} {{id: row.src}}), (b:{dst} {{id: row.dst}}) "
                                                       f"CREATE (a)-[:{rel}]->(b)"})
            if chunk_rows:
                run_tool(server, "save_graph", {})
    run_tool(server, "save_graph", {})
    pid = server.process.pid
    peak = 0
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            peak = int(line.split()[1]) / 1024
    server.close()
    if chunk_rows:
        shutil.rmtree(tables / "pieces", ignore_errors=True)
    size = sum(f.stat().st_size for f in pathlib.Path(root).rglob("*") if f.is_file())
    print(f"made disk root {root} in {time.monotonic() - started:.1f} s, peak {peak:.0f} MiB, "
          f"{size / 1e6:.0f} MB on disk")


def run_tool(server, tool, arguments):
    result = server.call("tools/call", {"name": tool, "arguments": arguments})
    if result.get("isError"):
        sys.exit(f"{tool} {arguments}: {json.dumps(result)[:400]}")
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default="build", type=pathlib.Path)
    parser.add_argument("--baseline-build-dir", type=pathlib.Path)
    parser.add_argument("--graph", type=pathlib.Path)
    parser.add_argument("--disk", type=pathlib.Path)
    parser.add_argument("--make-disk", type=pathlib.Path)
    parser.add_argument("--tables", type=pathlib.Path)
    parser.add_argument("--chunk-rows", type=int, default=0)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--address-space-mib", type=int, default=0)
    parser.add_argument("--find-address-space-cap", action="store_true")
    parser.add_argument("--record-budget", type=int, help="passed to every query as --record-budget N")
    parser.add_argument("--only", help="the queries to run, by name, comma-separated (default: all)")
    args = parser.parse_args()
    if args.record_budget is not None:
        QUERY_OPTIONS.extend(["--record-budget", str(args.record_budget)])
    if args.only:
        QUERIES[:] = [q for q in QUERIES if q[0] in args.only.split(",")]
    if args.make_disk:
        if not args.tables:
            sys.exit("--make-disk needs --tables DIR")
        make_disk(args.build_dir.resolve(), args.make_disk.resolve(), args.tables.resolve(), args.chunk_rows)
    graphs = [(kind, path.resolve()) for kind, path in (("tsl", args.graph), ("disk", args.disk)) if path]
    builds = [("build", str(args.build_dir.resolve() / "bin" / "vantrel-cli"))]
    if args.baseline_build_dir:
        builds.append(("baseline", str(args.baseline_build_dir.resolve() / "bin" / "vantrel-cli")))
    if args.find_address_space_cap:
        find_caps(builds, graphs)
        return 0
    cap = args.address_space_mib << 20
    for kind, graph in graphs:
        print(f"\n{kind}: {graph}" + (f" under an address-space cap of {args.address_space_mib} MiB" if cap else ""))
        print(f"  {'query':<15}" + "".join(f"{name + ' wall':>16}{'cpu':>8}{'peak':>8}" for name, _ in builds)
              + ("   wall ratio" if len(builds) > 1 else ""))
        for name, query, params in QUERIES:
            samples = {build: [] for build, _ in builds}
            for _ in range(args.repeat):
                for build, cli in builds:
                    samples[build].append(measured(cli, graph, query, params, cap))
            cells = []
            rows = None
            for build, _ in builds:
                failed = [s for s in samples[build] if "error" in s]
                if failed:
                    cells.append(f"{'failed':>16}{'':>8}{'':>8}")
                    print(f"  {name}: {build}: {failed[0]['error']}")
                    continue
                if rows is not None and samples[build][0]["rows"] != rows:
                    sys.exit(f"{name}: the builds' rows differ")
                rows = samples[build][0]["rows"]
                wall, cpu, peak = (statistics.median(s[k] for s in samples[build]) for k in ("wall", "cpu", "peak"))
                cells.append(f"{wall:16.3f}{cpu:8.3f}{peak:8.0f}")
            ratio = ""
            if len(builds) > 1 and all("error" not in s for b in samples for s in samples[b]):
                ratio = f"{statistics.median(s['wall'] for s in samples['build']) / statistics.median(s['wall'] for s in samples['baseline']):13.2f}"
            print(f"  {name:<15}" + "".join(cells) + ratio + (f"   ({len(rows)} rows)" if rows is not None else ""))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
