#!/usr/bin/python3
"""What reading the branch copies costs a build of a C, C++ or C# tree, by comparing command lines.

Each corpus is built by every given `vantrel-cli` in turn, the order rotating from round to round so that a
drift of the shared machine's load weighs on every side alike. The figure is the whole process's CPU time
(user and system, from wait4): the median per program, and the median of each program's per-round ratio to the
first one (`--baseline`: a command line built without the copies, say, or the one before a change).
`--listings DIR` also writes, per program and corpus, the sorted listing of every node with its properties and
every relationship with its properties, so that two builds can be compared for the records they make
(`diff -r DIR/0 DIR/1`).

    bench/scripts/branch_recovery_cost.py --baseline /tmp/plain/vantrel-cli build/bin/vantrel-cli --rounds 15
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

CORPORA = ["cpp-fmt", "c-zlib", "cpp-spdlog", "c-lua", "csharp-CsvHelper", "csharp-Polly"]
NODE_LISTING = "MATCH (n) RETURN labels(n) AS labels, properties(n) AS properties"
EDGE_LISTING = ("MATCH (a)-[r]->(b) RETURN a.id AS source, labels(a) AS source_labels, type(r) AS type, "
                "properties(r) AS properties, b.id AS target, labels(b) AS target_labels")


def timed_build(program, corpus, output):
    """Builds `corpus` into `output`; returns the process's CPU seconds."""
    if os.path.exists(output):
        os.remove(output)
    with open(os.devnull, "wb") as devnull, tempfile.TemporaryFile() as errors:
        process = subprocess.Popen([program, "build", corpus, "--output", output], stdout=devnull, stderr=errors)
        _, status, usage = os.wait4(process.pid, 0)
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            errors.seek(0)
            sys.exit(f"{program} build of {corpus} failed ({code}): {errors.read().decode(errors='replace')}")
    return usage.ru_utime + usage.ru_stime


def listing(program, graph, query):
    answer = subprocess.run([program, "query", "--graph", graph, "--format", "json", query],
                            check=True, capture_output=True, text=True)
    rows = json.loads(answer.stdout)["rows"]
    return sorted(json.dumps(row, sort_keys=True, ensure_ascii=False) for row in rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--baseline", required=True, help="the command line every other one is compared with")
    parser.add_argument("programs", nargs="+", help="the command lines to compare with the baseline")
    parser.add_argument("--corpora-dir", default="/work/shared/corpora")
    parser.add_argument("--corpora", default=",".join(CORPORA), help="comma-separated corpus folders")
    parser.add_argument("--rounds", type=int, default=15, help="0 writes the listings only")
    parser.add_argument("--listings", help="write each program's sorted node and edge listings under this folder")
    args = parser.parse_args()
    programs = [args.baseline] + args.programs
    for program in programs:
        if not os.access(program, os.X_OK):
            sys.exit(f"no program at {program}")

    with tempfile.TemporaryDirectory(prefix="branch-recovery-") as scratch:
        output = os.path.join(scratch, "graph.tsl")
        print(f"baseline {args.baseline}; {len(programs) - 1} other program(s), {args.rounds} rounds, "
              f"load average {os.getloadavg()[0]:.1f}")
        for name in args.corpora.split(","):
            corpus = os.path.join(args.corpora_dir, name)
            if args.listings:
                for index, program in enumerate(programs):
                    folder = os.path.join(args.listings, str(index))
                    os.makedirs(folder, exist_ok=True)
                    timed_build(program, corpus, output)
                    with open(os.path.join(folder, name + ".txt"), "w", encoding="utf-8") as out:
                        for line in listing(program, output, NODE_LISTING) + listing(program, output, EDGE_LISTING):
                            out.write(line + "\n")
            if args.rounds == 0:
                continue
            timed_build(programs[0], corpus, output)  # warms the page cache for every side
            seconds = [[] for _ in programs]
            for round_index in range(args.rounds):
                shift = round_index % len(programs)
                for index in list(range(shift, len(programs))) + list(range(shift)):
                    seconds[index].append(timed_build(programs[index], corpus, output))
            parts = [f"baseline {statistics.median(seconds[0]) * 1000:.0f} ms"]
            for index in range(1, len(programs)):
                ratios = [s / b for s, b in zip(seconds[index], seconds[0])]
                quartiles = statistics.quantiles(ratios, n=4)
                parts.append(f"#{index} {statistics.median(seconds[index]) * 1000:.0f} ms, ratio median "
                             f"{statistics.median(ratios):.3f}x (quartiles {quartiles[0]:.3f}-{quartiles[2]:.3f})")
            print(f"{name}: " + "; ".join(parts), flush=True)
        print(f"load average at the end {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
