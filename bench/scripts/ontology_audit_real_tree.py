#!/usr/bin/python3
"""The ontology audit on the graph of a large real tree, through a write-enabled `vantrel-mcp` over stdio.

Builds the code graph of the tree with `vantrel-cli build` (default: the system Python's standard library), starts
the server on it with `--writable`, declares the code graph's ontology and measures, end to end on the client's
side of the pipes:
- the declaration at warn, which audits the stored data before it stays installed;
- `CALL ontology_audit()` and its two partitions (median of 3 runs);
- the baseline of the same run: `MATCH (n) RETURN count(n)` through the same pipes;
- a write of 10,000 functions each calling an existing one, with the ontology's statement gate and after-write
  rules in force and after `db.ontology.clear()`: the cost of both per written row;
- the server's peak resident memory after the load and after the audits (VmHWM).

usage: ontology_audit_real_tree.py [--build-dir build] [--tree /usr/lib/python3.11]
"""

import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

from graph_mcp_cypher import Server, cypher

ONTOLOGY = {
    "enforcement": "warn",
    "classes": {
        "Project": {}, "Module": {"required_properties": ["name", "qualified_name"]},
        "File": {"required_properties": ["path", "language"], "property_types": {"loc": "integer"}},
        "Definition": {"abstract": True, "required_properties": ["name", "qualified_name"]},
        "Type": {"abstract": True, "is_a": "Definition"}, "Class": {"is_a": "Type"}, "Protocol": {"is_a": "Type"},
        "Function": {"is_a": "Definition", "required_properties": ["file_path"],
                     "property_types": {"line_number": "integer", "is_method": "boolean"}},
        "Constant": {"is_a": "Definition"},
    },
    "relationships": {
        "HAS_SOURCE": {"domain": "Project", "range": "File", "required": True},
        "DEFINES": {"domain": "File", "range": "Definition"},
        "HAS_METHOD": {"domain": "Type", "range": "Function"},
        "CALLS": {"domain": "Function", "range": "Function"},
        "USES_TYPE": {"domain": "Function", "range": "Type"},
        "EXTENDS": {"domain": "Type", "range": "Type"},
    },
}
WRITE = ("MATCH (g:Function) WITH g LIMIT 1 UNWIND range(1, 10000) AS i CREATE (f:Function {name: 'n' + i, "
         "qualified_name: 'bench.n' + i, file_path: 'bench.py', line_number: i, is_method: false})-[:CALLS]->(g)")


def peak_mb(server):
    for line in pathlib.Path(f"/proc/{server.process.pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024.0
    return float("nan")


def timed(server, query, runs=1):
    samples = []
    for _ in range(runs):
        start = time.perf_counter()
        cypher(server, query)
        samples.append(time.perf_counter() - start)
    return statistics.median(samples)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--tree", default="/usr/lib/python3.11")
    args = parser.parse_args()
    build = pathlib.Path(args.build_dir)
    with tempfile.TemporaryDirectory() as scratch:
        graph = pathlib.Path(scratch) / "graph.tsl"
        subprocess.run([str(build / "bin" / "vantrel-cli"), "build", args.tree, "--output", str(graph)], check=True,
                       capture_output=True)
        server = Server(str(build / "bin" / "vantrel-mcp"), graph, ["--writable", "--lease-label", "bench"])
        server.call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                   "clientInfo": {"name": "bench", "version": "1"}})
        server.notify("notifications/initialized")
        nodes = cypher(server, "MATCH (n) RETURN count(n)")["structuredContent"]["rows"][0][0]
        loaded = peak_mb(server)
        baseline = timed(server, "MATCH (n) RETURN count(n)", 3)
        declare = "CALL db.ontology.declare({ontology: '" + json.dumps(ONTOLOGY) + "'}) YIELD declared RETURN declared"
        declared = timed(server, declare)
        audits = {by: timed(server, "CALL ontology_audit(" + (f"{{by: '{by}'}}" if by else "") + ") YIELD rule "
                            "RETURN count(rule)", 3) for by in ("", "domain_class", "property")}
        audited = peak_mb(server)
        with_rules = timed(server, WRITE)
        cypher(server, "CALL db.ontology.clear() YIELD cleared RETURN cleared")
        without_rules = timed(server, WRITE)
        server.close()
    print(f"tree {args.tree}: {nodes} nodes")
    print(f"baseline MATCH (n) RETURN count(n): {baseline * 1000:.1f} ms")
    print(f"declaration at warn (audits the stored data): {declared * 1000:.1f} ms")
    for by, seconds in audits.items():
        print(f"ontology_audit({by or 'no partition'}): {seconds * 1000:.1f} ms ({seconds / baseline:.1f}x baseline)")
    print(f"peak resident: {loaded:.0f} MB after the load, {audited:.0f} MB after the audits")
    print(f"10,000 written functions: {with_rules * 1000:.1f} ms with the statement gate and the after-write rules, "
          f"{without_rules * 1000:.1f} ms without ({(with_rules - without_rules) / 10000 * 1e6:.1f} us per row)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
