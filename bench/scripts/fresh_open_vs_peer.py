#!/usr/bin/python3
"""The synthetic code graph of `load_csv_code_graph.py` beside an embedded columnar graph database from npm
(`kuzu`), each side a fresh process per question, on the same eight CSV tables.

1. Load: the eight tables into the peer (CREATE NODE/REL TABLE, then COPY, in one fresh `node` process) against
   this build's LOAD CSV + save of the same tables (`load_csv_code_graph.run_form`, both MATCH forms), sides
   alternating, `--load-rounds` rounds; medians of wall, CPU (user + system) and peak resident memory.
2. One-shot: `RETURN 1` and the six agent questions of `fresh_open_code_graph.py`, each a fresh
   `vantrel-cli query --graph G.tsl` process against a fresh `node` process that opens the peer's database read
   only and reads its rows synchronously (`prepareSync`/`executeSync`/`getAllSync`); sides alternating,
   `--repeat` rounds; medians of wall, CPU and peak, and the rows of both compared (sorted) on every run.

With `--idle SECONDS`, every one-shot process starts that long after the one before has ended, as an agent's
calls come. Run back to back, each process finds the pages the last one gave back still warm; after a pause,
on a virtual machine that hands freed memory back to its host, every page a process holds at once costs it
kernel time again (about 2 ms per MiB here), so an open that holds a few hundred mebibytes looks far cheaper
back to back than it is (at 1 M functions: 0.08 s of system time back to back, 0.39 s after 3 s idle).

With `--baseline-build-dir OLD`, OLD's runner loads the tables in the same rounds too (right after this build's, in
each form), and OLD's `vantrel-cli` runs in the same one-shot rounds (its rows compared as well): the one-shot
table gains its figures and the new build's wall and peak over them.

Both sides run on the same `--cores` (default 4 CPUs). The peer is installed at benchmark time into the scratch
folder (`npm install --prefix SCRATCH kuzu`), never into the repository.

usage: fresh_open_vs_peer.py --tables DIR [--graph DIR/labelled.tsl] [--build-dir build] [--scratch /tmp/peer]
                             [--repeat 5] [--load-rounds 3] [--cores 4] [--skip-load] [--forms labelled,unlabelled]
                             [--baseline-build-dir OLD] [--idle SECONDS]

DIR is the folder `load_csv_code_graph.py --keep DIR` wrote; the load step rewrites DIR/labelled.tsl and
DIR/unlabelled.tsl, and the one-shot step reads `--graph` (default DIR/labelled.tsl).
"""

import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import time

from agent_queries_vs_kuzu import install_peer_package
from fresh_open_code_graph import QUERIES
from load_csv_code_graph import run_form

PEER_SCHEMA = [
    "CREATE NODE TABLE File(id STRING, path STRING, language STRING, PRIMARY KEY (id))",
    "CREATE NODE TABLE Function(id STRING, name STRING, file STRING, line INT64, PRIMARY KEY (id))",
    "CREATE NODE TABLE Class(id STRING, name STRING, line INT64, PRIMARY KEY (id))",
    "CREATE NODE TABLE Module(id STRING, name STRING, PRIMARY KEY (id))",
    "CREATE REL TABLE CALLS(FROM Function TO Function)",
    "CREATE REL TABLE DEFINES(FROM File TO Function)",
    "CREATE REL TABLE HAS_METHOD(FROM Class TO Function)",
    "CREATE REL TABLE IMPORTS(FROM File TO Module)",
]
PEER_COPIES = [("File", "file"), ("Function", "function"), ("Class", "class"), ("Module", "module"),
               ("CALLS", "calls"), ("DEFINES", "defines"), ("HAS_METHOD", "has_method"), ("IMPORTS", "imports")]

PEER_COPY = r"""
const kuzu = require("kuzu");
const [db, dir, threads, statements] = process.argv.slice(2);
const database = new kuzu.Database(db);
const connection = new kuzu.Connection(database, Number(threads));
for (const statement of JSON.parse(statements)) connection.querySync(statement.replaceAll("@DIR@", dir));
const counts = [];
for (const table of ["File", "Function", "Class", "Module"]) {
  counts.push(Number(connection.querySync(`MATCH (n:${table}) RETURN count(n) AS n`).getAllSync()[0].n));
}
process.stdout.write(JSON.stringify(counts));
"""

# Read only, rows read synchronously: the road a one-shot shell call of an agent takes.
PEER_QUERY = r"""
const kuzu = require("kuzu");
const [db, query, params, threads] = process.argv.slice(2);
const database = new kuzu.Database(db, 0, true, true);
const connection = new kuzu.Connection(database, Number(threads));
const bound = JSON.parse(params);
const result = Object.keys(bound).length
  ? connection.executeSync(connection.prepareSync(query), bound)
  : connection.querySync(query);
const rows = result.getAllSync().map((row) => Object.values(row));
process.stdout.write(JSON.stringify(rows));
"""


def pinned(cores):
    def apply():
        os.sched_setaffinity(0, cores)
    return apply


def measured_child(argv, cores, cwd=None):
    """(stdout, {wall s, cpu s, peak MiB}) of one child pinned to `cores`, from wait4 on it; exits on a failure."""
    started = time.monotonic()
    child = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             preexec_fn=pinned(cores))
    out = child.stdout.read()
    err = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - started
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"{' '.join(argv[:4])}: status {status}: {err.decode(errors='replace')[-500:]}")
    return out, {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "peak": usage.ru_maxrss / 1024.0}


def install_peer(scratch):
    install_peer_package(scratch)
    (scratch / "peer_copy.cjs").write_text(PEER_COPY)
    (scratch / "peer_query.cjs").write_text(PEER_QUERY)


def peer_copy(scratch, tables, database, cores):
    shutil.rmtree(database, ignore_errors=True)
    database.unlink(missing_ok=True)
    statements = PEER_SCHEMA + [f"COPY {table} FROM '@DIR@/{name}.csv' (header=true)" for table, name in PEER_COPIES]
    out, sample = measured_child(["node", str(scratch / "peer_copy.cjs"), str(database), str(tables),
                                  str(len(cores)), json.dumps(statements)], cores, cwd=scratch)
    sample["nodes"] = sum(json.loads(out))
    return sample


def our_load(build, tables, form, cores, counts):
    os.sched_setaffinity(0, cores)  # the runner inherits it
    try:
        wall, cpu, peak = run_form(build, tables, form, counts)
    finally:
        os.sched_setaffinity(0, range(os.cpu_count()))
    return {"wall": wall, "cpu": cpu, "peak": peak}


def table_counts(tables):
    counts = {}
    for name in [name for _, name in PEER_COPIES]:
        with open(tables / f"{name}.csv", "rb") as rows:
            counts[name] = sum(1 for _ in rows) - 1
    return counts


def medians(samples):
    return {k: statistics.median(s[k] for s in samples) for k in ("wall", "cpu", "peak")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tables", required=True, type=pathlib.Path)
    parser.add_argument("--graph", type=pathlib.Path)
    parser.add_argument("--build-dir", default="build", type=pathlib.Path)
    parser.add_argument("--scratch", default="/tmp/peer", type=pathlib.Path)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--load-rounds", type=int, default=3)
    parser.add_argument("--cores", type=int, default=4)
    parser.add_argument("--skip-load", action="store_true")
    parser.add_argument("--forms", default="labelled,unlabelled")
    parser.add_argument("--baseline-build-dir", type=pathlib.Path)
    parser.add_argument("--idle", type=float, default=0.0)
    args = parser.parse_args()
    if args.idle < 0:
        parser.error("--idle takes a number of seconds, 0 or more")
    tables = args.tables.resolve()
    build = args.build_dir.resolve()
    scratch = args.scratch.resolve()
    graph = (args.graph or tables / "labelled.tsl").resolve()
    cores = sorted(os.sched_getaffinity(0))[:args.cores]
    install_peer(scratch)
    database = scratch / "code_graph.kz"
    counts = table_counts(tables)
    nodes = sum(counts[name] for name in ("file", "function", "class", "module"))
    print(f"{nodes} nodes, {sum(counts.values()) - nodes} relationships in {tables}; cores {cores}")

    if not args.skip_load or not database.exists():
        loads = {}
        rounds = 1 if args.skip_load else args.load_rounds
        for _ in range(rounds):
            if not args.skip_load:
                for form in args.forms.split(","):
                    loads.setdefault(f"LOAD CSV + save, {form}", []).append(our_load(build, tables, form, cores, counts))
                    if args.baseline_build_dir:
                        loads.setdefault(f"  baseline, {form}", []).append(
                            our_load(args.baseline_build_dir.resolve(), tables, form, cores, counts))
            sample = peer_copy(scratch, tables, database, cores)
            if sample["nodes"] != nodes:
                sys.exit(f"the peer holds {sample['nodes']} nodes of {nodes}")
            loads.setdefault("peer CREATE TABLE + COPY", []).append(sample)
        print(f"\n== load of the eight tables, medians of {rounds} alternating rounds")
        print(f"  {'':<30}{'wall s':>9}{'cpu s':>9}{'peak MiB':>10}{'wall / peer':>13}")
        peer = medians(loads["peer CREATE TABLE + COPY"])
        for name, samples in loads.items():
            m = medians(samples)
            print(f"  {name:<30}{m['wall']:9.2f}{m['cpu']:9.2f}{m['peak']:10.0f}{m['wall'] / peer['wall']:13.2f}")

    clis = [str(build / "bin" / "vantrel-cli")]
    if args.baseline_build_dir:
        clis.append(str(args.baseline_build_dir.resolve() / "bin" / "vantrel-cli"))
    idle = f", {args.idle:g} s idle before each process" if args.idle > 0 else ""
    print(f"\n== one-shot on {graph.name} against the peer, medians of {args.repeat} alternating rounds{idle}")
    print(f"  {'query':<15}{'wall s':>8}{'cpu s':>8}{'peak':>7}{'peer wall':>11}{'cpu s':>8}{'peak':>7}"
          f"{'wall ratio':>12}{'peak ratio':>12}"
          + (f"{'old wall':>10}{'cpu s':>8}{'peak':>7}{'new/old wall':>14}{'peak':>7}" if len(clis) > 1 else ""))
    for name, query, params in QUERIES:
        ours, theirs, old = [], [], []
        for _ in range(args.repeat):
            for cli, runs in zip(clis, (ours, old)):
                time.sleep(args.idle)
                out, sample = measured_child([cli, "query", "--graph", str(graph), "--format", "json", "--params",
                                              json.dumps(params), query], cores)
                runs.append(sample)
                rows = sorted(json.dumps(row) for row in json.loads(out)["rows"])
                if cli == clis[0]:
                    our_rows = rows
                elif rows != our_rows:
                    sys.exit(f"{name}: the baseline build's rows differ from the build's")
            time.sleep(args.idle)
            out, sample = measured_child(["node", str(scratch / "peer_query.cjs"), str(database), query,
                                          json.dumps(params), str(len(cores))], cores, cwd=scratch)
            theirs.append(sample)
            their_rows = sorted(json.dumps(row) for row in json.loads(out))
            if our_rows != their_rows:
                sys.exit(f"{name}: the rows differ ({len(our_rows)} against the peer's {len(their_rows)}): "
                         f"{our_rows[:3]} / {their_rows[:3]}")
        o, t = medians(ours), medians(theirs)
        line = (f"  {name:<15}{o['wall']:8.3f}{o['cpu']:8.3f}{o['peak']:7.0f}{t['wall']:11.3f}{t['cpu']:8.3f}"
                f"{t['peak']:7.0f}{o['wall'] / t['wall']:12.2f}{o['peak'] / t['peak']:12.2f}")
        if old:
            b = medians(old)
            line += (f"{b['wall']:10.3f}{b['cpu']:8.3f}{b['peak']:7.0f}{o['wall'] / b['wall']:14.2f}"
                     f"{o['peak'] / b['peak']:7.2f}")
        print(line + f"   ({len(our_rows)} rows)")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
