#!/usr/bin/python3
"""Where the compile time of a build went, from the build directory's .ninja_log.

Each compile is one single-threaded process, so a step's end minus its start is its CPU time (inflated by
whatever else ran on the machine). Steps are grouped into the product's objects (what the default target
needs: `make run`), the grammars' objects among them, the test-only objects (`make test` adds them) and
link or other steps; the costliest steps follow. For a figure that compares, build cold: a fresh build
directory with CCACHE_DISABLE=1, then

    bench/scripts/compile_cost.py build-cold [steps to list, default 20]
"""
import os
import subprocess
import sys


def last_run(log_path):
    """The step times of the log's entries, the latest one per output."""
    steps = {}
    with open(log_path, encoding="utf-8") as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                continue
            start, end, _, output, _ = fields
            steps[output] = (int(end) - int(start)) / 1000.0
    return steps


def product_objects(build_dir):
    listed = subprocess.run(["ninja", "-C", build_dir, "-t", "inputs", "all"], check=True, capture_output=True,
                            text=True).stdout
    # ninja quotes the paths that hold characters a shell would read (a grammar package's `@scope`).
    paths = (line[1:-1] if len(line) > 1 and line[0] == line[-1] == "'" else line for line in listed.splitlines())
    return {path for path in paths if path.endswith(".o")}


def group(output, product):
    if not output.endswith(".o") and not output.endswith(".gch"):
        return "links and other"
    if output in product:
        return "grammar objects" if "third_party/" in output else "product objects"
    return "test-only objects"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: compile_cost.py BUILD_DIR [STEPS]")
    build_dir = sys.argv[1]
    listed = int(sys.argv[2]) if len(sys.argv) == 3 else 20
    log_path = os.path.join(build_dir, ".ninja_log")
    if not os.path.isfile(log_path):
        sys.exit(f"no .ninja_log in {build_dir}: build there first")
    steps = last_run(log_path)
    product = product_objects(build_dir)
    totals = {}
    for output, seconds in steps.items():
        count, total = totals.get(group(output, product), (0, 0.0))
        totals[group(output, product)] = (count + 1, total + seconds)
    whole = sum(total for _, total in totals.values())
    print(f"{'group':<20}{'steps':>7}{'CPU min':>10}{'share':>8}")
    for name, (count, total) in sorted(totals.items(), key=lambda item: -item[1][1]):
        print(f"{name:<20}{count:>7}{total / 60:>10.1f}{100 * total / max(whole, 1e-9):>7.0f}%")
    print(f"{'all':<20}{len(steps):>7}{whole / 60:>10.1f}")
    product_cpu = sum(total for name, (_, total) in totals.items() if name in ("product objects", "grammar objects"))
    longest = max(steps.values(), default=0.0)
    # Two cores finish no sooner than half the CPU time, nor before the longest single step.
    print(f"two cores, at least: everything {max(whole / 2, longest) / 60:.1f} min, "
          f"product objects {max(product_cpu / 2, longest) / 60:.1f} min; longest step {longest:.1f} s")
    print()
    for output, seconds in sorted(steps.items(), key=lambda item: -item[1])[:listed]:
        print(f"{seconds:8.1f} s  {group(output, product):<18}  {output}")


if __name__ == "__main__":
    main()
