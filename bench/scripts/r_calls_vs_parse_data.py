#!/usr/bin/python3
"""R CALLS edges against R's own parser, on the deparsed sources of R's `tools` and `utils` packages.

R's parser (`getParseData`) gives every call written on a plain name in each top-level `name <- function`;
a call is expected to reach the function of that name its own package defines at top level, unless the
function binds the name itself (a formal, an assignment). Edges into the other package are counted apart.
Prints edges, expected pairs, precision and recall, and some wrong and missed pairs.

Usage: r_calls_vs_parse_data.py [--build-dir BUILD]
"""

import argparse
import collections
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=str(REPO / "build"))
    options = parser.parse_args()
    cli = pathlib.Path(options.build_dir) / "bin" / "vantrel-cli"
    if not cli.exists() or shutil.which("Rscript") is None:
        sys.exit("needs vantrel-cli (build first) and Rscript")
    with tempfile.TemporaryDirectory() as work:
        tree = pathlib.Path(work) / "r"
        subprocess.run(["Rscript", str(HERE / "r_calls" / "deparse_namespaces.R"), str(tree)], check=True)
        oracle = pathlib.Path(work) / "calls.tsv"
        subprocess.run(["Rscript", str(HERE / "r_calls" / "calls_by_parse_data.R"), str(tree), str(oracle)],
                       check=True)
        graph = pathlib.Path(work) / "r.tsl"
        subprocess.run([str(cli), "build", str(tree), "--output", str(graph)], check=True, capture_output=True)
        run = subprocess.run([str(cli), "query", "--graph", str(graph), "--format", "json",
                              "MATCH (a:Function)-[r:CALLS]->(b:Function) RETURN a.file_path, a.name, b.file_path, "
                              "b.name, r.call_lines, r.resolution"], check=True, capture_output=True, text=True)
        defined = collections.defaultdict(set)
        for path in tree.rglob("*.R"):
            for line in path.read_text().split("\n"):
                found = re.match(r"^(`[^`]+`|[A-Za-z.][A-Za-z0-9._]*) <- function", line)
                if found:
                    defined[path.parent.name].add(found.group(1).strip("`"))
        expected, other_package = set(), set()
        for row in oracle.read_text().splitlines():
            package, _, caller, name, _, bound = row.split("\t")
            if bound == "TRUE":
                continue
            if name in defined[package]:
                expected.add((package, caller, package, name))
            elif any(name in names for p, names in defined.items() if p != package):
                other_package.add((package, caller, name))
        got, how = set(), {}
        for a_file, a_name, b_file, b_name, lines, resolution in json.loads(run.stdout)["rows"]:
            key = (pathlib.Path(a_file).parent.name, a_name, pathlib.Path(b_file).parent.name, b_name)
            got.add(key)
            how[key] = (lines, resolution)
    right = got & expected
    across = {g for g in got - expected if (g[0], g[1], g[3]) in other_package}
    wrong = sorted(got - expected - across)
    print(f"edges {len(got)}, expected pairs {len(expected)}, right {len(right)}, into the other package "
          f"{len(across)}, wrong {len(wrong)}")
    print(f"precision {len(right) / max(1, len(got) - len(across)):.3f} recall {len(right) / max(1, len(expected)):.3f}")
    for pair in wrong[:15]:
        print("  wrong", pair, how[pair])
    for pair in sorted(expected - got)[:15]:
        print("  missed", pair)


if __name__ == "__main__":
    main()
