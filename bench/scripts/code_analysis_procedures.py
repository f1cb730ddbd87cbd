#!/usr/bin/python3
"""The code-analysis procedures on the code graph of a large real tree, each as one `vantrel-cli query` process.

Builds the graph with `vantrel-cli build` (default: the system Python's standard library), then runs every
code-analysis procedure against the saved file as users do, measuring per process the wall time and the peak
resident memory (from `wait4`). The baseline of the same run is a query that only loads the graph and counts its
Function nodes, so the ratio shows what the procedure adds to the load.

usage: code_analysis_procedures.py [--build-dir build] [--tree /usr/lib/python3.11] [--runs 3]
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

BASELINE = "MATCH (f:Function) RETURN count(f)"


def procedures(changed_files):
    files = ", ".join(f"'{path}'" for path in changed_files)
    return {
        "dead_code": "CALL dead_code() YIELD node RETURN count(node)",
        "dead_code exclude_public": "CALL dead_code({exclude_public: true}) YIELD node RETURN count(node)",
        "affected_tests": f"CALL affected_tests({{files: [{files}]}}) YIELD test_file RETURN count(test_file)",
        "refresh_stats": "CALL refresh_stats() YIELD count RETURN sum(count)",
        "rev_diff (refused: one working tree)": "CALL rev_diff({from: 'a', to: 'b'})",
    }


def timed(command):
    """(seconds, peak resident bytes, exit status, standard output) of one process."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    output = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return time.perf_counter() - start, usage.ru_maxrss * 1024, child.returncode, output


def query(cli, artifact, statement):
    return [str(cli), "query", "-g", str(artifact), "--format", "json", statement]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--tree", default="/usr/lib/python3.11")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    cli = pathlib.Path(args.build_dir) / "bin" / "vantrel-cli"
    with tempfile.TemporaryDirectory() as scratch:
        artifact = pathlib.Path(scratch) / "graph.tsl"
        seconds, peak, status, _ = timed([str(cli), "build", args.tree, "--output", str(artifact)])
        if status != 0:
            sys.exit(f"build of {args.tree} failed")
        print(f"build of {args.tree}: {seconds:.1f} s, peak {peak / 2**20:.0f} MiB")
        # The most imported files are the changes whose tests take the longest walk.
        _, _, _, out = timed(query(cli, artifact, "MATCH (f:File)<-[:IMPORTS]-(i:File) WITH f.id AS path, count(i) AS n "
                                                  "RETURN path ORDER BY n DESC, path LIMIT 5"))
        changed = [row[0] for row in json.loads(out)["rows"]]
        cases = {"baseline (load, count Functions)": BASELINE, **procedures(changed)}
        results = {}
        for name, statement in cases.items():
            runs = [timed(query(cli, artifact, statement)) for _ in range(args.runs)]
            results[name] = (statistics.median(r[0] for r in runs), max(r[1] for r in runs), runs[0][2], runs[0][3])
        base_seconds, base_peak = results["baseline (load, count Functions)"][:2]
        print(f"{'case':40} {'wall s':>8} {'x base':>7} {'peak MiB':>9} {'x base':>7}  answer")
        for name, (seconds, peak, status, out) in results.items():
            answer = json.loads(out)["rows"] if status == 0 else f"exit {status}"
            print(f"{name:40} {seconds:8.3f} {seconds / base_seconds:7.2f} {peak / 2**20:9.0f} {peak / base_peak:7.2f}"
                  f"  {answer}")


if __name__ == "__main__":
    main()
