#!/usr/bin/python3
"""The agent-query workload on the user's road, beside Kuzu (npm `kuzu`) on the same CSV files, in one run.

1. Writes the code graph's CSV files (Function rows "f<i>" with name, qualified_name, lines, complexity and
   file_path; CALLS rows whose in-degree follows the power law of the benchmarks' generated code graph).
2. Loads them: `tessel-mcp-server --graph NEW.tsl --storage memory --writable --allow-csv-import DIR`, one
   LOAD CSV statement per file and `save_graph`, in both MATCH forms of the CALLS load (with the label, and
   `MATCH (a {id: ...}), (b {id: ...})` without it); Kuzu: CREATE NODE/REL TABLE and COPY, each in a fresh
   process. Wall time and peak resident memory of the whole process.
3. One-shot: each agent query as its own process (`vantrel-cli query --graph G --params JSON ...` against
   `node kuzu_query.mjs DB ...`), alternating, `--repeat` times; median wall time, peak resident memory, and the
   rows of both compared (sorted) on every query.
4. Writes done by a one-shot open: files that appear in the graph's directory, the temporary directory or the
   working directory while `RETURN 1` runs.

Kuzu is installed at benchmark time into the scratch folder (`npm install --prefix SCRATCH kuzu`), never into the
repository.

With `--baseline-build-dir OLD` the loads and the one-shot rounds also run OLD's programs on the same files,
alternating with the others, and print its figures and the ratio of the new build's to them. `--load-rounds N`
repeats the loads N times, alternating (new, old, Kuzu in each round), with medians at the end; `--load-only`
stops after the loads.

usage: agent_queries_vs_kuzu.py [--build-dir build] [--scratch /tmp/kuzubench] [--functions 1000000]
                                [--calls 4000000] [--repeat 3] [--skip-unlabelled] [--baseline-build-dir OLD]
                                [--load-rounds 1] [--load-only]
"""

import argparse
import json
import os
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from graph_mcp_cypher import Server
from measured_child import wait_measured

# The six questions an agent asks of a call graph, written the way agents write them, and the RETURN 1 floor.
QUERIES = [
    ("return_1", "RETURN 1 AS one", {}),
    ("callers", "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN c.id AS caller, c.name AS name", "hot"),
    ("callees", "MATCH (f:Function {id: $id})-[:CALLS]->(c:Function) RETURN c.id AS callee, c.name AS name", "busy"),
    ("impact_2_hops", "MATCH (c:Function)-[:CALLS*1..2]->(f:Function {id: $id}) RETURN count(DISTINCT c.id) AS n",
     "hot"),
    ("top_called", "MATCH (c:Function)-[:CALLS]->(f:Function) RETURN f.id AS id, count(c) AS n "
                   "ORDER BY n DESC, id LIMIT 20", {}),
    ("in_file", "MATCH (f:Function) WHERE f.file_path = $path RETURN f.id AS id, f.name AS name",
     {"path": "src/pkg17/mod3.py"}),
    ("by_name", "MATCH (f:Function) WHERE f.name = $name RETURN f.id AS id, f.file_path AS path",
     {"name": "fn_424242"}),
]

KUZU_QUERY = r"""
import kuzu from "kuzu";
const [db, query, params] = process.argv.slice(2);
const database = new kuzu.Database(db, 0, true, true);
const connection = new kuzu.Connection(database);
const bound = JSON.parse(params);
let result;
if (Object.keys(bound).length) {
  const prepared = await connection.prepare(query);
  result = await connection.execute(prepared, bound);
} else {
  result = await connection.query(query);
}
const rows = await result.getAll();
process.stdout.write(JSON.stringify(rows.map((r) => Object.values(r))));
"""

KUZU_COPY = r"""
import kuzu from "kuzu";
const [db, dir] = process.argv.slice(2);
const database = new kuzu.Database(db);
const connection = new kuzu.Connection(database);
for (const statement of [
  "CREATE NODE TABLE Function(id STRING, name STRING, qualified_name STRING, lines INT64, complexity INT64, " +
    "file_path STRING, PRIMARY KEY (id))",
  "CREATE REL TABLE CALLS(FROM Function TO Function)",
  `COPY Function FROM '${dir}/functions.csv' (header=true)`,
  `COPY CALLS FROM '${dir}/calls.csv' (header=true)`,
]) {
  await connection.query(statement);
}
"""


def write_csv(directory, functions, calls):
    """The Function and CALLS files; answers the id of the most-called function and of a busy caller."""
    directory.mkdir(parents=True, exist_ok=True)
    with open(directory / "functions.csv", "w") as out:
        out.write("id,name,qualified_name,lines,complexity,file_path\n")
        out.writelines(f"f{i},fn_{i},pkg{i % 1000}.fn_{i},{(i * 7) % 500},{(i * 13) % 50},"
                       f"src/pkg{i % 1000}/mod{i % 7}.py\n" for i in range(functions))
    rng = random.Random(42)
    in_degree = {}
    out_degree = {}
    with open(directory / "calls.csv", "w") as out:
        out.write("src,dst\n")
        rows = []
        for _ in range(calls):
            # Rank n * u^2 puts about 1/sqrt(n) of the calls on rank 0; an odd multiplier spreads ranks over ids.
            rank = min(int(functions * rng.random() ** 2), functions - 1)
            target = (rank * 2654435761) % functions
            source = rng.randrange(functions)
            in_degree[target] = in_degree.get(target, 0) + 1
            out_degree[source] = out_degree.get(source, 0) + 1
            rows.append(f"f{source},f{target}\n")
            if len(rows) >= 100_000:
                out.writelines(rows)
                rows.clear()
        out.writelines(rows)
    hot = max(in_degree, key=lambda k: (in_degree[k], -k))
    busy = max(out_degree, key=lambda k: (out_degree[k], -k))
    return f"f{hot}", in_degree[hot], f"f{busy}", out_degree[busy]


def measured(argv, cwd=None, env=None, wall_limit=3600):
    """Runs argv with stdout into a file; answers (stdout bytes, stderr bytes, wall s, peak MiB, ending)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        started = time.monotonic()
        process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        ending, peak_mib, wall = wait_measured(process.pid, started, wall_limit)
        process.returncode = 0
        out.seek(0)
        err.seek(0)
        return out.read(), err.read(), wall, peak_mib, ending


class McpLoader(Server):
    """A write-enabled graph server on a new graph file, driven over its standard input and output."""

    def __init__(self, program, graph, import_dir):
        super().__init__(program, graph, ["--storage", "memory", "--writable", "--allow-csv-import", str(import_dir),
                                          "--max-response-bytes", "65536", "--max-write-bytes", str(16 << 30)])
        self.started = time.monotonic()

    def tool(self, name, arguments):
        result = self.call("tools/call", {"name": name, "arguments": arguments})
        if result.get("isError"):
            raise SystemExit(result["content"][0]["text"][:500])
        return result

    def close(self):
        self.process.stdin.close()
        _, status, usage = os.wait4(self.process.pid, 0)
        self.process.returncode = os.waitstatus_to_exitcode(status)
        return time.monotonic() - self.started, usage.ru_maxrss / 1024.0


def vantrel_load(build_dir, directory, graph, labelled):
    graph.unlink(missing_ok=True)
    loader = McpLoader(str(build_dir / "bin" / "tessel-mcp-server"), graph, directory)
    loader.call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                               "clientInfo": {"name": "bench", "version": "1"}})
    a, b = ("a:Function", "b:Function") if labelled else ("a", "b")
    statements = [
        "LOAD CSV WITH HEADERS FROM 'functions.csv' AS r CREATE (:Function {id: r.id, name: r.name, "
        "qualified_name: r.qualified_name, lines: toInteger(r.lines), complexity: toInteger(r.complexity), "
        "file_path: r.file_path})",
        f"LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH ({a} {{id: r.src}}), ({b} {{id: r.dst}}) "
        "CREATE (a)-[:CALLS]->(b)",
    ]
    seconds = []
    for statement in statements:
        start = time.monotonic()
        loader.tool("cypher_query", {"query": statement, "timeout_ms": 3_600_000})
        seconds.append(time.monotonic() - start)
    edges = loader.tool("cypher_query", {"query": "MATCH ()-[r:CALLS]->() RETURN count(r) AS n"})
    start = time.monotonic()
    loader.tool("save_graph", {})
    seconds.append(time.monotonic() - start)
    wall, peak = loader.close()
    return wall, peak, seconds, edges["structuredContent"]["rows"][0][0]


def normalised(rows):
    return sorted(json.dumps(row) for row in rows)


def vantrel_rows(out):
    return json.loads(out)["rows"]


def install_peer_package(scratch):
    """The peer's npm package in `scratch` (never in the repository), installed once."""
    scratch.mkdir(parents=True, exist_ok=True)
    if not (scratch / "node_modules" / "kuzu").exists():
        subprocess.run(["npm", "install", "--prefix", str(scratch), "--no-audit", "--no-fund", "kuzu"], check=True,
                       stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default="build", type=pathlib.Path)
    parser.add_argument("--scratch", default="/tmp/kuzubench", type=pathlib.Path)
    parser.add_argument("--functions", type=int, default=1_000_000)
    parser.add_argument("--calls", type=int, default=4_000_000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--skip-unlabelled", action="store_true")
    parser.add_argument("--baseline-build-dir", type=pathlib.Path)
    parser.add_argument("--load-rounds", type=int, default=1)
    parser.add_argument("--load-only", action="store_true")
    args = parser.parse_args()
    args.build_dir = args.build_dir.resolve()
    scratch = args.scratch.resolve()
    install_peer_package(scratch)
    (scratch / "kuzu_query.mjs").write_text(KUZU_QUERY)
    (scratch / "kuzu_copy.mjs").write_text(KUZU_COPY)
    data = scratch / f"csv_{args.functions}"
    started = time.monotonic()
    stamp = data / f"anchors_{args.calls}.json"
    if stamp.exists():  # the files are the same for the same counts: written once per scratch folder
        hot, hot_callers, busy, busy_callees = json.loads(stamp.read_text())
    else:
        hot, hot_callers, busy, busy_callees = write_csv(data, args.functions, args.calls)
        stamp.write_text(json.dumps([hot, hot_callers, busy, busy_callees]))
    print(f"wrote {args.functions} functions, {args.calls} calls in {time.monotonic() - started:.1f} s; "
          f"hottest {hot} ({hot_callers} callers), busiest {busy} ({busy_callees} callees)")
    params_of = {"hot": {"id": hot}, "busy": {"id": busy}}

    graph_dir = scratch / "graph"
    graph_dir.mkdir(exist_ok=True)
    graph = graph_dir / "agent.tsl"
    kuzu_db = scratch / "agent.kz"
    print("\n== load with a save (wall s, peak MiB; per statement: nodes, edges, save)")
    forms = [("labelled", True)] + ([] if args.skip_unlabelled else [("unlabelled", False)])
    builds = [("vantrel", args.build_dir)] + (
        [("baseline", args.baseline_build_dir.resolve())] if args.baseline_build_dir else [])
    loads = {}
    for _ in range(args.load_rounds):
        for name, labelled in forms:
            for build, build_dir in builds:
                target = graph if labelled else graph_dir / "unlabelled.tsl"
                if build != "vantrel":
                    target = graph_dir / f"{build}_{name}.tsl"
                wall, peak, seconds, edges = vantrel_load(build_dir, data, target, labelled)
                loads.setdefault(f"{build} {name}", []).append((wall, peak))
                print(f"{build:8s} LOAD CSV {name:10s}: {wall:7.2f} s {peak:7.0f} MiB  "
                      + " ".join(f"{s:.2f}" for s in seconds) + f"  ({edges} CALLS)", flush=True)
                if target != graph:
                    target.unlink(missing_ok=True)
        shutil.rmtree(kuzu_db, ignore_errors=True)
        kuzu_db.unlink(missing_ok=True)
        _, err, wall, peak, ending = measured(["node", str(scratch / "kuzu_copy.mjs"), str(kuzu_db), str(data)],
                                              cwd=scratch)
        if ending != "exit 0":
            raise SystemExit(f"kuzu copy: {ending}: {err.decode()[:500]}")
        loads.setdefault("kuzu COPY", []).append((wall, peak))
        print(f"kuzu COPY                  : {wall:7.2f} s {peak:7.0f} MiB", flush=True)
    if args.load_rounds > 1:
        print(f"\n== load medians of {args.load_rounds} rounds (wall s, peak MiB)")
        for name, runs in loads.items():
            print(f"{name:20s}: {statistics.median(w for w, _ in runs):7.2f} s "
                  f"{statistics.median(p for _, p in runs):7.0f} MiB")
    if args.load_only:
        return 0

    print(f"\n== one-shot, median of {args.repeat} alternating runs (wall ms, peak MiB)")
    cli = str(args.build_dir / "bin" / "vantrel-cli")
    baseline = str(args.baseline_build_dir.resolve() / "bin" / "vantrel-cli") if args.baseline_build_dir else None
    for name, query, params in QUERIES:
        bound = params_of[params] if isinstance(params, str) else params
        ours, theirs, old = [], [], []
        our_rows = their_rows = old_rows = None
        for _ in range(args.repeat):
            for program, runs in [(cli, ours)] + ([(baseline, old)] if baseline else []):
                out, err, wall, peak, ending = measured(
                    [program, "query", "--graph", str(graph), "--format", "json", "--params", json.dumps(bound), query],
                    cwd=graph_dir)
                if ending != "exit 0":
                    raise SystemExit(f"vantrel {name} ({program}): {ending}: {err.decode()[:500]}")
                runs.append((wall, peak))
                if program == cli:
                    our_rows = vantrel_rows(out)
                else:
                    old_rows = vantrel_rows(out)
            out, err, wall, peak, ending = measured(
                ["node", str(scratch / "kuzu_query.mjs"), str(kuzu_db), query, json.dumps(bound)], cwd=scratch)
            if ending != "exit 0":
                raise SystemExit(f"kuzu {name}: {ending}: {err.decode()[:500]}")
            theirs.append((wall, peak))
            their_rows = json.loads(out)
        same = normalised(our_rows) == normalised(their_rows)
        ow, op = statistics.median(w for w, _ in ours) * 1000, max(p for _, p in ours)
        tw, tp = statistics.median(w for w, _ in theirs) * 1000, max(p for _, p in theirs)
        line = (f"{name:14s} vantrel {ow:8.1f} ms {op:6.0f} MiB | kuzu {tw:8.1f} ms {tp:6.0f} MiB | "
                f"ratio {ow / tw:5.2f} | rows {len(our_rows)} {'equal' if same else 'DIFFER'}")
        if baseline:
            bw, bp = statistics.median(w for w, _ in old) * 1000, max(p for _, p in old)
            line += (f" | baseline {bw:8.1f} ms {bp:6.0f} MiB, new/baseline {ow / bw:5.2f} time {op / bp:5.2f} peak, "
                     f"rows {'equal' if normalised(old_rows) == normalised(our_rows) else 'DIFFER'}")
        print(line)

    print("\n== files written by a one-shot callers query (graph directory, working directory, TMPDIR)")
    with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as cwd:
        watched = [graph_dir, pathlib.Path(tmp), pathlib.Path(cwd)]
        before = {d: set(os.listdir(d)) for d in watched}
        environment = dict(os.environ, TMPDIR=tmp, TESSEL_TMPDIR=tmp)
        measured([cli, "query", "--graph", str(graph), "--params", json.dumps(params_of["hot"]), QUERIES[1][1]],
                 cwd=cwd, env=environment)
        for d in watched:
            added = set(os.listdir(d)) - before[d]
            print(f"{d}: {sorted(added) if added else 'nothing new'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
