#!/usr/bin/python3
"""The description of graphs of large real trees, checked against the graphs themselves.

For each tree (default: the system Python's standard library, the tokio crate among the Rust crates Debian
installs, and the `effect` package of the TypeScript corpus under tests/corpus/typescript, which `npm ci` fills),
builds the code graph with `vantrel-cli build`, serves the saved file with `tessel-mcp-server` and asks
`graph_overview` for the overview, the detail of the largest node type and the listing of every relationship type.
Every count, endpoint list, value, sample, coverage figure and example query they state is asked again of the same
graph through Cypher (tests/python/description_truth.py, shared with the suite's standard-library test). Prints per
tree: the build time, the size tier, the number of core types, the document sizes, the number of statements
checked, every statement found untrue (exit 1 when one is) and, apart, the relationship counts of a type of more
than 50,000 nodes that its detail estimates from a sample of its nodes, with the true count beside each.

usage: description_real_trees.py [--build-dir build] [TREE ...]
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile
import time

REPO = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "python"))

from description_truth import check_graph  # noqa: E402

DEFAULT_TREES = [
    pathlib.Path("/usr/lib/python3.11"),
    pathlib.Path("/usr/share/cargo/registry/tokio-1.24.2"),
    REPO / "tests" / "corpus" / "typescript" / "node_modules" / "effect",
]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=str(REPO / "build"))
    parser.add_argument("trees", nargs="*", type=pathlib.Path, default=DEFAULT_TREES)
    args = parser.parse_args()
    build = pathlib.Path(args.build_dir)
    cli, server = build / "bin" / "vantrel-cli", build / "bin" / "tessel-mcp-server"
    untrue = 0
    with tempfile.TemporaryDirectory(prefix="description-trees-") as scratch:
        for tree in args.trees:
            if not tree.is_dir():
                print(f"{tree}: not on this machine, skipped")
                continue
            graph = pathlib.Path(scratch) / f"{tree.name}.tsl"
            started = time.monotonic()
            built = subprocess.run([str(cli), "build", str(tree), "--output", str(graph)], capture_output=True,
                                   text=True)
            if built.returncode != 0:
                print(f"{tree}: build failed: {built.stderr.strip()}")
                untrue += 1
                continue
            build_seconds = time.monotonic() - started
            started = time.monotonic()
            findings, sizes = check_graph(server, graph)
            check_seconds = time.monotonic() - started
            print(f"{tree}: built in {build_seconds:.1f} s, tier {sizes['tier']}, "
                  f"{sizes['core_types']} core types, {sizes['nodes']} nodes, {sizes['edges']} relationships; "
                  f"overview {sizes['overview_bytes']} bytes, {sizes['largest_type']} detail "
                  f"{sizes['largest_type_bytes']} bytes, listing {sizes['listing_bytes']} bytes; "
                  f"{findings.checked} statements checked in {check_seconds:.1f} s, {len(findings.untrue)} untrue")
            for statement in findings.untrue:
                print(f"  untrue: {statement}")
            for statement, stated, true in findings.estimates:
                print(f"  estimated from a sample: {statement}: {stated}, graph {true} ({stated / true:.2f}x)")
            untrue += len(findings.untrue)
            graph.unlink()
    return 1 if untrue else 0


if __name__ == "__main__":
    sys.exit(main())
