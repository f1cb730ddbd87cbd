#!/usr/bin/python3
"""LOAD CSV of a synthetic code graph's eight tables, then a save, through the test-only statement runner.

The graph is shaped like the code graphs the builder makes: for N functions (default 1,000,000) there are
N * 0.15 files, N * 0.15 classes and N * 0.05 modules (1.35 M nodes at 1 M functions); each function is
defined by one file and calls four functions (two near it, in its own file's neighbourhood, two drawn so that
a few hundred functions take most calls); 60 % of the functions are methods of a class; each file imports
modules (6.3 M relationships at 1 M functions). The eight tables (four of nodes, four of relationships) are
written as CSV files with text ids, then loaded in one runner process, one statement per table, and saved as
a .tsl file. Two forms are run, each in its own process: "labelled" matches the ends of a relationship row
with their types (`MATCH (a:Function {id: row.src}), (b:Function {id: row.dst})`), "unlabelled" without
(`MATCH (a {id: row.src}), (b {id: row.dst})`).

Printed per table and in total: wall seconds, CPU seconds (user + system of the runner) and the runner's peak
resident memory as it stood when the table's statement ended; the save is its own line (from the last
statement's end to the process's exit). The baseline is the same script on another build directory
(`--build-dir /work/main/build`), in the same session.

usage: load_csv_code_graph.py [--build-dir build] [--functions 1000000] [--forms labelled,unlabelled]
                              [--keep DIR] [--edge-properties]
"""

import argparse
import json
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def sizes(functions):
    return {"files": max(1, functions * 15 // 100), "classes": max(1, functions * 15 // 100),
            "modules": max(1, functions * 5 // 100)}


def write_tables(directory, functions, seed=149):
    """The eight CSV files; answers their row counts by table name."""
    rng = random.Random(seed)
    n = sizes(functions)
    counts = {}

    def table(name, header, rows):
        with open(directory / f"{name}.csv", "w", newline="") as out:
            out.write(header + "\n")
            count = 0
            for row in rows:
                out.write(row)
                count += 1
        counts[name] = count

    table("file", "id,path,language",
          (f"file:{i},src/pkg{i % 997}/file{i}.py,python\n" for i in range(n["files"])))
    table("function", "id,name,file,line",
          (f"fn:{i},f{i},src/pkg{(i * n['files'] // functions) % 997}/file{i * n['files'] // functions}.py,"
           f"{1 + (i % 400) * 7}\n" for i in range(functions)))
    table("class", "id,name,line",
          (f"class:{i},C{i},{1 + (i % 50) * 40}\n" for i in range(n["classes"])))
    table("module", "id,name",
          (f"module:{i},mod{i}\n" for i in range(n["modules"])))

    def calls():
        for i in range(functions):
            for _ in range(2):
                local = min(functions - 1, max(0, i + rng.randint(-20, 20)))
                yield f"fn:{i},fn:{local}\n"
            for _ in range(2):
                popular = int(functions * rng.random() ** 6)
                yield f"fn:{i},fn:{popular}\n"

    table("calls", "src,dst", calls())
    table("defines", "src,dst", (f"file:{i * n['files'] // functions},fn:{i}\n" for i in range(functions)))
    methods = functions * 60 // 100
    table("has_method", "src,dst", (f"class:{i * n['classes'] // methods},fn:{i}\n" for i in range(methods)))
    imports = max(1, 6_300_000 * functions // 1_000_000 - 4 * functions - functions - methods)

    def imports_rows():
        for k in range(imports):
            yield f"file:{k % n['files']},module:{int(n['modules'] * rng.random() ** 3)}\n"

    table("imports", "src,dst", imports_rows())
    return counts


NODE_TABLES = [
    ("file", "File", "{id: row.id, path: row.path, language: row.language}"),
    ("function", "Function", "{id: row.id, name: row.name, file: row.file, line: toInteger(row.line)}"),
    ("class", "Class", "{id: row.id, name: row.name, line: toInteger(row.line)}"),
    ("module", "Module", "{id: row.id, name: row.name}"),
]
EDGE_TABLES = [
    ("calls", "CALLS", "Function", "Function"),
    ("defines", "DEFINES", "File", "Function"),
    ("has_method", "HAS_METHOD", "Class", "Function"),
    ("imports", "IMPORTS", "File", "Module"),
]

# With `--edge-properties`, every relationship holds properties as a built code graph's do: a record alike
# for every edge of a type, and for calls a text naming the callee too (a record of its own for most calls,
# one shared by the many callers of a popular function).
EDGE_PROPERTIES = {
    "calls": "{type: 'CALLS', call_lines: row.dst}",
    "defines": "{type: 'DEFINES'}",
    "has_method": "{type: 'HAS_METHOD'}",
    "imports": "{type: 'IMPORTS'}",
}


def statements(directory, form, edge_properties=False):
    out = []
    for name, label, properties in NODE_TABLES:
        out.append((name, f"LOAD CSV WITH HEADERS FROM 'file:///{directory}/{name}.csv' AS row "
                          f"CREATE (:{label} {properties})"))
    for name, rel, src, dst in EDGE_TABLES:
        a = f"a:{src}" if form == "labelled" else "a"
        b = f"b:{dst}" if form == "labelled" else "b"
        out.append((name, f"LOAD CSV WITH HEADERS FROM 'file:///{directory}/{name}.csv' AS row "
                          f"MATCH ({a} {{id: row.src}}), ({b} {{id: row.dst}}) "
                          f"CREATE (a)-[:{rel}{' ' + EDGE_PROPERTIES[name] if edge_properties else ''}]->(b)"))
    return out


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def peak_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def run_form(build, directory, form, counts, edge_properties=False):
    runner = build / "engine" / "cypher_statement_runner"
    listed = statements(directory, form, edge_properties)
    text = "".join(f"{statement}\n;\n" for _, statement in listed)
    graph = directory / (f"{form}-edge-properties.tsl" if edge_properties else f"{form}.tsl")
    started = time.monotonic()
    # A table is one statement, far past the default ceiling on what one write statement adds.
    child = subprocess.Popen([str(runner), "--allow-csv-import", str(directory), "--save", str(graph),
                              "--max-write-bytes", str(1 << 40)],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    child.stdin.write(text)
    child.stdin.close()
    lines = []
    last_wall, last_cpu = started, 0.0
    for name, _ in listed:
        line = child.stdout.readline()
        now = time.monotonic()
        cpu = cpu_seconds(child.pid)
        answer = json.loads(line) if line else {"error": "no answer"}
        if "error" in answer:
            child.kill()
            sys.exit(f"{form} {name}: {answer['error']}")
        made = answer["counters"]["nodes_created"] + answer["counters"]["relationships_created"]
        if made != counts[name]:
            child.kill()
            sys.exit(f"{form} {name}: {made} made of {counts[name]} rows")
        lines.append((name, now - last_wall, cpu - last_cpu, peak_mb(child.pid), made))
        last_wall, last_cpu = now, cpu
    _, status, usage = os.wait4(child.pid, 0)
    end = time.monotonic()
    if status != 0:
        sys.exit(f"{form}: the runner ended with status {status}")
    total_cpu = usage.ru_utime + usage.ru_stime
    lines.append(("save", end - last_wall, total_cpu - last_cpu, usage.ru_maxrss / 1024.0, graph.stat().st_size))
    print(f"\n{form}  ({runner})")
    print(f"  {'table':<12}{'rows':>10}{'wall s':>9}{'cpu s':>9}{'cores':>7}{'peak MB':>10}")
    for name, wall, cpu, peak, rows in lines:
        rows_text = f"{rows / 1e6:.2f}MB" if name == "save" else f"{rows}"
        print(f"  {name:<12}{rows_text:>10}{wall:9.2f}{cpu:9.2f}{cpu / wall if wall else 0:7.2f}{peak:10.0f}")
    node_wall = sum(wall for name, wall, *_ in lines[:len(NODE_TABLES)])
    edge_wall = sum(wall for name, wall, *_ in lines[len(NODE_TABLES):len(listed)])
    print(f"  {'total':<12}{'':>10}{end - started:9.2f}{total_cpu:9.2f}{total_cpu / (end - started):7.2f}"
          f"{usage.ru_maxrss / 1024.0:10.0f}")
    print(f"  node tables {node_wall:.2f} s, relationship tables {edge_wall:.2f} s")
    return end - started, total_cpu, usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--functions", type=int, default=1_000_000)
    parser.add_argument("--forms", default="labelled,unlabelled")
    parser.add_argument("--keep", help="a directory to write the tables and graphs in, kept afterwards")
    parser.add_argument("--edge-properties", action="store_true",
                        help="every relationship with properties, as in a built code graph (saved as FORM-edge-properties.tsl)")
    args = parser.parse_args()
    build = pathlib.Path(args.build_dir).resolve()
    directory = pathlib.Path(args.keep or tempfile.mkdtemp(prefix="load_csv_code_graph_")).resolve()
    directory.mkdir(parents=True, exist_ok=True)
    try:
        began = time.monotonic()
        counts = write_tables(directory, args.functions)
        nodes = sum(counts[name] for name, *_ in NODE_TABLES)
        edges = sum(counts[name] for name, *_ in EDGE_TABLES)
        print(f"{args.functions} functions: {nodes} nodes, {edges} relationships in eight tables "
              f"(written in {time.monotonic() - began:.1f} s)")
        totals = {form: run_form(build, directory, form, counts, args.edge_properties)[0]
                  for form in args.forms.split(",")}
        if "labelled" in totals and "unlabelled" in totals:
            print(f"\nunlabelled / labelled wall: {totals['unlabelled'] / totals['labelled']:.2f}")
    finally:
        if not args.keep:
            shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
