"""Pattern predicates and one-hop counts through `vantrel-cli query` on a built graph.

The shop fixture is built with `vantrel-cli build`; the artifact's own listing (`graph_listing`) gives every
CALLS edge independently of the query engine. For every Function the counts and predicates the engine answers
must be those the listing shows: `size((f)<-[:CALLS]-())` and `COUNT { ... }` the number of CALLS edges into
it, `NOT (f)<-[:CALLS]-()` exactly the functions without one, and the outgoing forms likewise.
"""

import collections
import json
import subprocess

import pytest

from conftest import CLI, built_tool
from test_build_then_query import unescape


def call_degrees(artifact):
    """Function id -> (CALLS edges in, CALLS edges out), from the listing."""
    run = subprocess.run(
        [str(built_tool("graph_listing")), "--artifact", str(artifact)], capture_output=True, text=True, check=False
    )
    assert run.returncode == 0, run.stderr
    functions = set()
    incoming = collections.Counter()
    outgoing = collections.Counter()
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "node" and fields[1] == "Function":
            functions.add(unescape(fields[2]))
        elif fields[0] == "edge" and fields[1] == "CALLS":
            outgoing[unescape(fields[3])] += 1
            incoming[unescape(fields[5])] += 1
    return {f: (incoming[f], outgoing[f]) for f in functions}


@pytest.fixture(scope="module")
def built(shop_graph):
    degrees = call_degrees(shop_graph)
    assert any(i > 0 for i, _ in degrees.values()), "the fixture graph has no CALLS edge into a function"
    assert any(i == 0 for i, _ in degrees.values()), "every function of the fixture graph is called"
    return shop_graph, degrees


def query(artifact, text):
    run = subprocess.run(
        [str(CLI), "query", "-g", str(artifact), "--format", "json", text], capture_output=True, text=True, check=False
    )
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)["rows"]


COUNTS = [
    ("size((f)<-[:CALLS]-())", 0),
    ("COUNT { (f)<-[:CALLS]-() }", 0),
    ("size(()-[:CALLS]->(f))", 0),
    ("size((f)-[:CALLS]->())", 1),
    ("COUNT { (f)-[:CALLS]->(g) }", 1),
]


@pytest.mark.parametrize("form, side", COUNTS, ids=[form for form, _ in COUNTS])
def test_counts_match_the_listing(built, form, side):
    artifact, degrees = built
    rows = query(artifact, f"MATCH (f:Function) RETURN f.id, {form}")
    assert {row[0]: row[1] for row in rows} == {f: d[side] for f, d in degrees.items()}


PREDICATES = [
    ("(f)<-[:CALLS]-()", 0, True),
    ("NOT (f)<-[:CALLS]-()", 0, False),
    ("EXISTS { (f)<-[:CALLS]-() }", 0, True),
    ("exists((f)-[:CALLS]->())", 1, True),
    ("NOT (f)-[:CALLS]->()", 1, False),
]


@pytest.mark.parametrize("predicate, side, has", PREDICATES, ids=[p for p, _, _ in PREDICATES])
def test_predicates_keep_the_functions_the_listing_shows(built, predicate, side, has):
    artifact, degrees = built
    rows = query(artifact, f"MATCH (f:Function) WHERE {predicate} RETURN f.id")
    assert sorted(row[0] for row in rows) == sorted(f for f, d in degrees.items() if (d[side] > 0) == has)
