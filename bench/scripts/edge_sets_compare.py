#!/usr/bin/python3
"""Every edge `vantrel-cli build` makes on real source trees, saved as sorted text and compared between two builds
of the program, with the build times of both: the check that a change meant to move code moves no edge.

Each tree of TREES is built with `vantrel-cli build` into a scratch folder and every edge of the saved graph is
written as one line (edge type, start node id, end node id, the edge's properties as sorted JSON), the lines
sorted, into `<out>/<tree>.edges`; `<out>/times.json` holds each tree's build times (seconds, one per round).

  edge_sets_compare.py save [--rounds N] CLI OUT [TREE...]     the edge sets and build times of one program
  edge_sets_compare.py compare DIR_A DIR_B                       byte comparison of two saved sets, per tree
  edge_sets_compare.py race [--rounds N] CLI_A CLI_B [TREE...]   build times of two programs, runs interleaved;
                                                                 the medians and their ratio

The trees: the shared corpora (`../shared/corpora`, C, C++, C#, Swift, Dart, Julia) and sources on the machine for
the other languages (Python's and Go's standard libraries, whole and in part, a part of the JDK's sources, four Rust crates,
PHP, R) plus the repository's own fixtures (TypeScript, JavaScript, HTML, CSS, AGC and every other language).
"""

import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

REPO = pathlib.Path(__file__).resolve().parents[2]
CORPORA = pathlib.Path(os.environ.get("VANTREL_CORPORA", REPO.parent / "shared" / "corpora"))
REGISTRY = pathlib.Path("/usr/share/cargo/registry")
JDK_SOURCES = pathlib.Path("/usr/lib/jvm/java-17-openjdk-amd64/lib/src.zip")
JAVA_PACKAGE = "java.base/java/util/"
RUST_CRATES = ("regex-1.*", "regex-syntax-0.6.*", "aho-corasick-0.7.*", "memchr-2.*")

CORPUS_TREES = ("c-lua", "c-zlib", "cpp-fmt", "cpp-spdlog", "csharp-CsvHelper", "csharp-Polly", "dart-shelf",
                "julia-StatsBase.jl", "swift-Kingfisher", "swift-swift-argument-parser")
MACHINE_TREES = {
    "python-stdlib-part": [pathlib.Path("/usr/lib/python3.11/" + name)
                           for name in ("asyncio", "email", "json", "http", "importlib", "unittest")],
    "go-stdlib-part": [pathlib.Path("/usr/lib/go/src/" + name) for name in ("net/http", "encoding", "strings")],
    "php-PhpParser": [pathlib.Path("/usr/share/php/PhpParser")],
    "r-library": [pathlib.Path("/usr/lib/R/library"), pathlib.Path("/usr/share/R/share/R")],
    "fixtures": [REPO / "tests" / "fixtures"],
    "python-stdlib": [pathlib.Path("/usr/lib/python3.11")],
    "go-src": [pathlib.Path("/usr/lib/go/src")],
}
TREES = CORPUS_TREES + tuple(MACHINE_TREES) + ("rust-crates", "java-util")

# A whole Go tree's edges are a few hundred thousand rows, past the default ceiling on a statement's rows.
QUERY_BYTES = 8 << 30
EDGES = "MATCH (a)-[r]->(b) RETURN type(r), a.id, b.id, properties(r)"


def copy_tree(sources, into):
    """Copies the source folders side by side into `into` (each under its own name); returns `into`."""
    into.mkdir(parents=True)
    for source in sources:
        shutil.copytree(source, into / source.name, symlinks=True, ignore=shutil.ignore_patterns(".git", ".tessel"))
    return into


def prepare(tree, scratch):
    """The folder `vantrel-cli build` reads for `tree`, made in `scratch` where the tree is assembled."""
    if tree in CORPUS_TREES:
        return CORPORA / tree
    if tree in MACHINE_TREES:
        roots = MACHINE_TREES[tree]
        return roots[0] if len(roots) == 1 else copy_tree(roots, scratch / tree)
    if tree == "rust-crates":
        crates = [path for pattern in RUST_CRATES for path in sorted(REGISTRY.glob(pattern))[:1]]
        return copy_tree(crates, scratch / tree)
    if tree == "java-util":
        target = scratch / tree
        with zipfile.ZipFile(JDK_SOURCES) as archive:
            for member in archive.namelist():
                if member.startswith(JAVA_PACKAGE) and member.endswith(".java"):
                    archive.extract(member, target)
        return target
    raise SystemExit(f"unknown tree {tree!r}; known: {', '.join(TREES)}")


def build(cli, source, graph):
    start = time.perf_counter()
    subprocess.run([str(cli), "build", str(source), "-o", str(graph)], check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def edge_lines(cli, graph):
    run = subprocess.run([str(cli), "query", "--graph", str(graph), "--format", "json", "--timeout", "600",
                          "--max-intermediate-bytes", str(QUERY_BYTES), EDGES], capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"the edge query on {graph} failed: {run.stderr.strip()}")
    rows = json.loads(run.stdout)["rows"]
    lines = [json.dumps(row, sort_keys=True, ensure_ascii=False) for row in rows]
    lines.sort()
    return lines


def save(args):
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    times_file = out / "times.json"
    times = json.loads(times_file.read_text()) if times_file.exists() else {}
    with tempfile.TemporaryDirectory(prefix="edge-sets-") as scratch_text:
        scratch = pathlib.Path(scratch_text)
        for tree in args.trees or TREES:
            source = prepare(tree, scratch)
            graph = scratch / f"{tree}.tsl"
            times[tree] = [build(args.cli, source, graph) for _ in range(args.rounds)]
            lines = edge_lines(args.cli, graph)
            (out / f"{tree}.edges").write_text("".join(line + "\n" for line in lines), encoding="utf-8")
            graph.unlink()
            print(f"{tree}: {len(lines)} edges, build {statistics.median(times[tree]):.2f}s", flush=True)
    times_file.write_text(json.dumps(times, indent=1, sort_keys=True) + "\n")


def compare(args):
    a, b = pathlib.Path(args.a), pathlib.Path(args.b)
    names = sorted({p.name for p in a.glob("*.edges")} | {p.name for p in b.glob("*.edges")})
    differing = 0
    for name in names:
        left, right = a / name, b / name
        if not left.exists() or not right.exists():
            print(f"{name}: only in {a if left.exists() else b}")
            differing += 1
            continue
        if left.read_bytes() == right.read_bytes():
            count = left.read_bytes().count(b"\n")
            print(f"{name}: identical ({count} edges)")
            continue
        differing += 1
        old = set(left.read_text(encoding="utf-8").splitlines())
        new = set(right.read_text(encoding="utf-8").splitlines())
        print(f"{name}: DIFFERENT, {len(old - new)} only in {a}, {len(new - old)} only in {b}")
        for line in sorted(old - new)[:5]:
            print(f"  - {line}")
        for line in sorted(new - old)[:5]:
            print(f"  + {line}")
    return 1 if differing else 0


def race(args):
    with tempfile.TemporaryDirectory(prefix="edge-sets-") as scratch_text:
        scratch = pathlib.Path(scratch_text)
        total = {args.a: [], args.b: []}
        for tree in args.trees or TREES:
            source = prepare(tree, scratch)
            graph = scratch / f"{tree}.tsl"
            times = {args.a: [], args.b: []}
            for round_index in range(args.rounds):
                order = (args.a, args.b) if round_index % 2 == 0 else (args.b, args.a)
                for cli in order:
                    times[cli].append(build(cli, source, graph))
            graph.unlink()
            ma, mb = statistics.median(times[args.a]), statistics.median(times[args.b])
            total[args.a].append(ma)
            total[args.b].append(mb)
            print(f"{tree}: A {ma:.3f}s  B {mb:.3f}s  B/A {mb / ma:.3f}", flush=True)
        sa, sb = sum(total[args.a]), sum(total[args.b])
        print(f"sum of medians: A {sa:.2f}s  B {sb:.2f}s  B/A {sb / sa:.3f}  (A={args.a}, B={args.b})")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("save")
    p.add_argument("cli")
    p.add_argument("out")
    p.add_argument("--rounds", type=int, default=1)
    p.add_argument("trees", nargs="*")
    p = commands.add_parser("compare")
    p.add_argument("a")
    p.add_argument("b")
    p = commands.add_parser("race")
    p.add_argument("a")
    p.add_argument("b")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("trees", nargs="*")
    args = parser.parse_args()
    if args.command == "save":
        save(args)
    elif args.command == "compare":
        sys.exit(compare(args))
    else:
        race(args)


if __name__ == "__main__":
    main()
