#!/usr/bin/python3
"""The first lookup by id in a freshly opened graph: its own time and the memory it adds.

Starts `tessel-mcp-server --graph G` (one process per round), runs `RETURN 1`, then `MATCH (f {id: $id})` of
one node twice with two ids: the first lookup builds the type's id index, the second finds it built. Reports,
per build and as medians over the rounds (builds alternating within each round): the engine's own time of
the first and of the second lookup, the resident memory the first adds (VmRSS after it less VmRSS before),
and the process peak (VmHWM). With `--baseline-build-dir OLD` OLD's server runs beside the build's.

usage: first_id_lookup.py --graph G.tsl [--build-dir build] [--baseline-build-dir OLD] [--label Function]
                          [--ids f0,f1] [--rounds 5]
"""

import argparse
import pathlib
import statistics

from graph_mcp_cypher import Server, cypher


def memory_kib(pid, field):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    raise SystemExit(f"no {field} for process {pid}")


def one_round(server_program, graph, label, ids):
    server = Server(server_program, graph)
    server.call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                               "clientInfo": {"name": "bench", "version": "1"}})
    server.notify("notifications/initialized")
    cypher(server, "RETURN 1 AS one")
    pid = server.process.pid
    before = memory_kib(pid, "VmRSS")
    lookup = f"MATCH (f:{label} {{id: $id}}) RETURN f.id AS id"
    elapsed = []
    for node_id in ids:
        result = cypher(server, lookup, {"id": node_id})
        if len(result["structuredContent"]["rows"]) != 1:
            raise SystemExit(f"{node_id}: expected one row, got {result['structuredContent']['rows'][:3]}")
        elapsed.append(result["structuredContent"]["diagnostics"]["elapsed_ms"])
        if len(elapsed) == 1:
            added = (memory_kib(pid, "VmRSS") - before) / 1024
    peak = memory_kib(pid, "VmHWM") / 1024
    server.close()
    return elapsed[0], elapsed[1], added, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--graph", required=True, type=pathlib.Path)
    parser.add_argument("--build-dir", default="build", type=pathlib.Path)
    parser.add_argument("--baseline-build-dir", type=pathlib.Path)
    parser.add_argument("--label", default="Function")
    parser.add_argument("--ids", default="f0,f1")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    ids = args.ids.split(",")[:2]
    builds = [("build", args.build_dir)] + ([("baseline", args.baseline_build_dir)] if args.baseline_build_dir else [])
    samples = {name: [] for name, _ in builds}
    for _ in range(args.rounds):
        for name, directory in builds:
            program = str(directory.resolve() / "bin" / "tessel-mcp-server")
            samples[name].append(one_round(program, args.graph.resolve(), args.label, ids))
    for name, rounds in samples.items():
        first, second, added, peak = (statistics.median(r[i] for r in rounds) for i in range(4))
        print(f"{name:8s}: first lookup {first:8.1f} ms, second {second:6.2f} ms, resident memory added "
              f"{added:6.1f} MiB, process peak {peak:6.0f} MiB (medians of {len(rounds)})")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
