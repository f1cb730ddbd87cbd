"""CALLS edges of projects in languages without a type-aware oracle on these machines (C#, Swift, Dart, Julia,
PHP), checked by hand: a seeded sample of the edges of each corpus's graph, each read against the source, with its
verdict and the reason kept in data/call_samples_hand_checked.json. A corpus is the folder of that name among the
source corpora, or the `root` its entry names (the PHP sources the project's setup installs).

The graph is built by `vantrel-cli build` from the corpus and its CALLS edges are read back with a query, one
edge per call line. The sample is `draw_sample` over those edges. The verdicts hold for the edges they were
given on: a sampled edge the graph no longer has (a call line that lost its callee or reaches another) fails
the test, and so does a fresh draw that differs from the recorded one while the graph has as many edges as
then; the sample is then drawn again and read again.
"""

import collections
import json
import os
import pathlib
import random
import subprocess

import pytest

from conftest import CLI, REPO_ROOT, query_graph

CORPORA = pathlib.Path(os.environ.get("VANTREL_CORPORA", REPO_ROOT.parent / "shared" / "corpora"))
SAMPLES = pathlib.Path(__file__).parent / "data" / "call_samples_hand_checked.json"
EDGE_QUERY = ("MATCH (a:Function)-[r:CALLS]->(b:Function) RETURN a.file_path, a.line_number, b.file_path, "
              "b.line_number, r.call_lines")

pytestmark = [pytest.mark.spread(by="corpus")]


def call_edges(rows):
    """(caller file, caller line, call line, callee file, callee line) for every call line of every edge."""
    return sorted({(a_file, a_line, int(line), b_file, b_line)
                   for a_file, a_line, b_file, b_line, lines in rows
                   for line in str(lines or "").replace(" ", "").split(",") if line})


def draw_sample(edges, seed, size):
    return sorted(random.Random(seed).sample(edges, size))


def recorded():
    return json.loads(SAMPLES.read_text())


@pytest.fixture(scope="module", params=sorted(recorded()["corpora"]))
def corpus(request, tmp_path_factory):
    name = request.param
    stated = recorded()["corpora"][name].get("root")
    root = pathlib.Path(stated) if stated else CORPORA / name
    if not root.is_dir():
        pytest.skip(f"the source tree {root} is absent (" +
                    ("scripts/setup installs it)" if stated else "set VANTREL_CORPORA to the folder of source corpora)"))
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    graph = tmp_path_factory.mktemp(name) / "g.tsl"
    run = subprocess.run([str(CLI), "build", str(root), "--output", str(graph)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return name, call_edges(query_graph(graph, EDGE_QUERY))


def test_every_sampled_edge_has_a_verdict_and_a_reason():
    data = recorded()
    wrong = {}
    for name, entry in data["corpora"].items():
        assert len(entry["sample"]) == data["size"], name
        verdicts = collections.Counter(edge["verdict"] for edge in entry["sample"])
        assert set(verdicts) <= {"right", "wrong"}, (name, verdicts)
        assert all(edge["reason"].strip() for edge in entry["sample"]), name
        wrong[name] = verdicts["wrong"]
    print("wrong edges per sample of", data["size"], wrong)


def test_the_sampled_edges_are_the_graphs(corpus):
    name, edges = corpus
    data = recorded()
    entry = data["corpora"][name]
    sample = [tuple(edge["edge"]) for edge in entry["sample"]]
    present = set(edges)
    gone = [edge for edge in sample if edge not in present]
    assert gone == [], f"{name}: sampled edges the graph no longer has; draw and read the sample again: {gone}"
    if len(edges) == entry["edges"]:
        assert draw_sample(edges, data["seed"], data["size"]) == sample, (
            f"{name}: the graph's edges changed; draw and read the sample again")
