"""The code graph of the real standard library: what the loader writes agrees with the parse it was given.

`graph_listing --ids` builds the graph of /usr/lib/python3.11 as a build does and lists every node
(type, id) and edge (type, source type, source id, target type, target id), then the parse record counts
per label. The checks read only that listing and the timing lines on standard error.
"""

import collections
import os
import re
import subprocess

import pytest

from conftest import built_tool, stdlib_or_skip

STAGES = [
    "setup+project/deps",
    "nodes",
    "type_edges build+external stubs",
    "routes",
    "edges: submodule+contains+defines+imports+depends+hasrc",
    "calls",
    "implements+extends+has_method",
    "uses_type",
    "references",
    "alias_of+points_to",
    "references_fn",
    "decorates",
    "ffi_exposes",
    "pyo3_binds",
    "procedures",
]


@pytest.fixture(scope="module")
def listing():
    tool = built_tool("graph_listing")
    stdlib = stdlib_or_skip()
    env = dict(os.environ, TESSEL_CODE_TREE_VERBOSE="")
    run = subprocess.run([str(tool), "--ids", str(stdlib)], capture_output=True, text=True, env=env, check=False)
    assert run.returncode == 0, run.stderr
    nodes = collections.defaultdict(list)
    external = collections.Counter()
    edges = []
    records = {}
    for line in run.stdout.splitlines():
        kind, *fields = line.split("\t")
        if kind == "node":
            nodes[fields[0]].append(fields[1])
            if fields[2:] == ["external"]:
                external[fields[0]] += 1
        elif kind == "edge":
            edges.append(tuple(fields))
        elif kind == "records":
            records[fields[0]] = int(fields[1])
    return {"nodes": nodes, "external": external, "edges": edges, "records": records, "stderr": run.stderr}


def test_node_counts_per_label_equal_the_parse_record_counts(listing):
    # The stubs of base classes no parsed file defines (object, Exception, ...) are the only nodes that are no
    # parse record.
    counts = {label: len(ids) - listing["external"][label] for label, ids in listing["nodes"].items()}
    assert counts == listing["records"]
    assert 0 < listing["external"]["Class"] == sum(listing["external"].values())
    assert listing["records"]["File"] > 500 and listing["records"]["Function"] > 10000


def test_node_ids_are_unique_within_their_label(listing):
    repeated = {label: [i for i, n in collections.Counter(ids).items() if n > 1] for label, ids in listing["nodes"].items()}
    assert {label: ids[:5] for label, ids in repeated.items() if ids} == {}


def test_every_edge_end_is_a_node_of_its_label(listing):
    # An end that named no node would have become a placeholder node, which the count check above rules out;
    # here every end must be a node of exactly the label its edge table gave.
    present = {label: set(ids) for label, ids in listing["nodes"].items()}
    dangling = collections.Counter()
    for rel, source_type, source, target_type, target in listing["edges"]:
        if source not in present.get(source_type, ()):
            dangling[(rel, source_type)] += 1
        if target not in present.get(target_type, ()):
            dangling[(rel, target_type)] += 1
    assert dangling == collections.Counter()


def test_structure_edges_agree_with_the_module_of_each_file(listing):
    edges = collections.defaultdict(list)
    for edge in listing["edges"]:
        edges[edge[0]].append(edge)
    module_of = {}
    for _, _, module, _, path in edges["HAS_FILE"]:
        assert path not in module_of, f"{path} has two modules"
        module_of[path] = module
    # Every Python file of the tree has a module, and whatever it defines is named below that module.
    assert set(module_of) == set(listing["nodes"]["File"])
    # Style sheets and pages of the tree name their selectors and elements by path and line, not below a module.
    outside = [(path, name) for _, _, path, target_type, name in edges["DEFINES"]
               if target_type not in ("Selector", "Element") and not name.startswith(module_of[path] + ".")]
    assert outside[:5] == []
    defined = collections.Counter(target_type for _, _, _, target_type, _ in edges["DEFINES"])
    for label in ("Function", "Class", "Constant"):
        assert defined[label] == listing["records"][label], label
    # A submodule link joins a module to one a segment longer: Python modules grow by ".", the C files the tree
    # also holds name their file's submodule after a "/".
    for _, _, parent, _, child in edges["HAS_SUBMODULE"]:
        separator = "." if "/" not in child else "/"
        assert child.startswith(parent + separator), (parent, child)
        assert separator not in child[len(parent) + len(separator):], (parent, child)


def test_calls_and_type_edges_are_loaded(listing):
    types = collections.Counter(edge[0] for edge in listing["edges"])
    for rel in ("CALLS", "IMPORTS", "EXTENDS", "HAS_METHOD", "USES_TYPE"):
        assert types[rel] > 100, (rel, types)


def test_timing_lines_name_the_fifteen_stages_in_order(listing):
    lines = [line for line in listing["stderr"].splitlines() if line.startswith("[timing]   ")]
    pattern = re.compile(r"^\[timing\]   (.+): \d+\.\d{3}s$")
    assert [pattern.match(line).group(1) for line in lines] == STAGES, lines
