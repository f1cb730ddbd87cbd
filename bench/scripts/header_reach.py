#!/usr/bin/python3
"""How far a header reaches into a build: per target, the compile units whose sources include it by name and
the units a change to it rebuilds (those whose recorded dependencies hold it, through any chain of includes).

The units are the objects of each target's folder in the build (unity batches and single sources alike), the
dependencies those ninja recorded at the last build of each object, so build first. A header is named by its
path in the repository, e.g.

    bench/scripts/header_reach.py build engine/src/graph/dir_graph/dir_graph.hpp engine/src/graph/engine/engine.hpp

Prints one table per header: target, units, units including it by name, units it rebuilds.
"""
import os
import re
import subprocess
import sys

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
UNITY_MEMBER = re.compile(r'^#include "(.+)"\s*$', re.MULTILINE)


def recorded_deps(build_dir):
    """{object path (relative to the build): real paths of what it was built from, its source first}."""
    listed = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], check=True, capture_output=True,
                            text=True).stdout
    deps, current = {}, None
    for line in listed.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            current = line.split(":", 1)[0]
            deps[current] = []
        elif current is not None:
            deps[current].append(os.path.realpath(os.path.join(build_dir, line.strip())))
    return deps


def target_of(obj):
    """The target folder an object belongs to ('engine/.../tessel_engine.dir'), or None."""
    parts = obj.split("/")
    for i, part in enumerate(parts):
        if part.endswith(".dir") and i > 0 and parts[i - 1] == "CMakeFiles":
            return parts[i][:-len(".dir")]
    return None


def unit_sources(built_from):
    """The sources an object compiles: a unity batch's members, or the one source of a plain object."""
    if not built_from:
        return []
    source = built_from[0]
    if source.endswith(".cxx"):
        with open(source, encoding="utf-8") as unit:
            return UNITY_MEMBER.findall(unit.read())
    return [source]


def include_name(header):
    """How sources spell the header: its path below its component's `src/` include root."""
    marker = "/src/"
    at = header.find(marker)
    return header[at + len(marker):] if at >= 0 else header


def includes_by_name(path, spelled):
    try:
        with open(path, encoding="utf-8", errors="replace") as source:
            return f'#include "{spelled}"' in source.read()
    except OSError:
        return False


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    build_dir, headers = argv[1], argv[2:]
    deps = recorded_deps(build_dir)
    targets = {}
    for obj, built_from in deps.items():
        if not obj.endswith(".o"):
            continue
        target = target_of(obj)
        if target is not None:
            targets.setdefault(target, []).append((unit_sources(built_from), set(built_from)))
    for header in headers:
        real = os.path.realpath(os.path.join(REPO_ROOT, header))
        if not os.path.isfile(real):
            print(f"{header}: no such header", file=sys.stderr)
            return 2
        spelled = include_name(header)
        print(f"{header}")
        print(f"  {'target':<28}{'units':>7}{'include it':>12}{'rebuilt':>9}")
        for target in sorted(targets):
            units = targets[target]
            rebuilt = sum(1 for _, built_from in units if real in built_from)
            direct = sum(1 for sources, _ in units if any(includes_by_name(source, spelled) for source in sources))
            if rebuilt or direct:
                print(f"  {target:<28}{len(units):>7}{direct:>12}{rebuilt:>9}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
