"""Relationship embeddings survive a save: a writable graph MCP server stores vectors on CITES relationships and
saves the graph, and `vantrel-cli query` on the saved file scores each relationship as the formula computed here
does, with the store's metric or the one the call names, and refuses a query of the wrong length.
"""

import math
import subprocess

import pytest

from conftest import CLI, query_graph
from test_graph_mcp_writes import write_and_save

CITATIONS = {  # (source, target): the vector stored on the CITES relationship, None for none
    ("p1", "p2"): [3.0, 4.0, 0.0],
    ("p2", "p3"): [-1.0, 0.5, 2.0],
    ("p1", "p3"): None,
}
QUERY = [1.0, -2.0, 0.5]


def cosine(a, b):
    return sum(x * y for x, y in zip(a, b)) / math.sqrt(sum(x * x for x in a) * sum(y * y for y in b))


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def euclidean(a, b):
    return -math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))


@pytest.fixture(scope="module")
def cited_graph(shop_graph, tmp_path_factory):
    path = tmp_path_factory.mktemp("cited") / "served.tsl"
    path.write_bytes(shop_graph.read_bytes())
    creates = ", ".join(f"(:Paper {{id: 'p{i}'}})" for i in (1, 2, 3))
    entries = ", ".join(f"{{s: '{s}', t: '{t}', v: {v}}}" for (s, t), v in CITATIONS.items() if v is not None)
    writes = [
        f"CREATE {creates}",
        "UNWIND [" + ", ".join(f"['{s}', '{t}']" for s, t in CITATIONS) + "] AS pair "
        "MATCH (a:Paper {id: pair[0]}), (b:Paper {id: pair[1]}) CREATE (a)-[:CITES {context: 'cites'}]->(b)",
        f"UNWIND [{entries}] AS row MATCH (:Paper {{id: row.s}})-[r:CITES]->(:Paper {{id: row.t}}) "
        "WITH collect({relationship: r, vector: row.v}) AS entries "
        "CALL db.relationship_embeddings.set({type: 'CITES', text_column: 'context', entries: entries}) "
        "YIELD stored RETURN stored",
    ]
    assert write_and_save(path, "pytest-relationship-vectors", writes) == []
    return path


@pytest.mark.parametrize("metric_argument, formula", [
    ("", cosine),
    (", 'cosine'", cosine),
    (", 'dot_product'", dot),
    (", 'euclidean'", euclidean),
])
def test_a_saved_graph_scores_relationships_by_their_stored_vectors(cited_graph, metric_argument, formula):
    rows = query_graph(cited_graph, "MATCH (a:Paper)-[r:CITES]->(b:Paper) RETURN a.id, b.id, "
                                    f"vector_score(r, 'context_emb', {QUERY}{metric_argument}) ORDER BY a.id, b.id")
    assert [row[:2] for row in rows] == sorted([s, t] for s, t in CITATIONS)
    for source, target, score in rows:
        stored = CITATIONS[(source, target)]
        if stored is None:
            assert score is None
        else:
            assert score == pytest.approx(formula(QUERY, stored), rel=1e-6)


def test_a_saved_graph_refuses_a_query_of_the_wrong_length(cited_graph):
    run = subprocess.run([str(CLI), "query", "--graph", str(cited_graph), "--format", "json",
                          "MATCH ()-[r:CITES]->() RETURN vector_score(r, 'context_emb', [1.0, 2.0])"],
                         capture_output=True, text=True)
    assert run.returncode != 0
    assert "vector_score(): query vector dimension 2 does not match embedding dimension 3" in run.stderr
