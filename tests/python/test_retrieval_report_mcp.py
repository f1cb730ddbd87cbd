"""How a statement's vector scores were served reaches the graph MCP server's `cypher_query` answers: the envelope's
`diagnostics.retrieval` lists one object per decision (method asked for, method used, why the index was not used,
the store consulted), and the text an agent reads first ends with the same list after "retrieval: " when there is
one. The graph is written and indexed through a writable server, saved, and queried by a read-only one.
"""

import json

import pytest

from test_graph_mcp_writes import Server, write_and_save

DOCS = {"d1": [1.0, 0.0, 0.0], "d2": [0.6, 0.8, 0.0], "d3": [0.0, 0.0, 1.0], "d4": [0.3, -0.9, 0.2]}
CITES = {("d1", "d2"): [0.2, 1.0, 0.1], ("d2", "d3"): [1.0, 0.1, -0.3], ("d3", "d4"): [-0.5, 0.5, 0.5]}
QUERY = "[0.9, 0.3, 0.1]"


@pytest.fixture(scope="module")
def scored_graph(shop_graph, tmp_path_factory):
    path = tmp_path_factory.mktemp("scored") / "served.tsl"
    path.write_bytes(shop_graph.read_bytes())
    docs = ", ".join(f"{{id: '{name}', v: {vector}}}" for name, vector in DOCS.items())
    cites = ", ".join(f"{{s: '{s}', t: '{t}', v: {v}}}" for (s, t), v in CITES.items())
    writes = [
        f"UNWIND [{docs}] AS row CREATE (:Doc {{id: row.id}})",
        f"UNWIND [{docs}] AS row MATCH (d:Doc {{id: row.id}}) WITH collect({{node: d, vector: row.v}}) AS entries "
        "CALL db.node_embeddings.set({type: 'Doc', text_column: 'body', entries: entries}) YIELD stored RETURN stored",
        "CALL db.node_embeddings.build_index({type: 'Doc', text_column: 'body'}) YIELD indexed RETURN indexed",
        f"UNWIND [{cites}] AS row MATCH (a:Doc {{id: row.s}}), (b:Doc {{id: row.t}}) CREATE (a)-[:CITES {{v: row.v, context: 'cites'}}]->(b)",
        "MATCH ()-[r:CITES]->() WITH collect({relationship: r, vector: r.v}) AS entries "
        "CALL db.relationship_embeddings.set({type: 'CITES', text_column: 'context', entries: entries}) "
        "YIELD stored RETURN stored",
    ]
    assert write_and_save(path, "pytest-retrieval-report", writes) == []
    return path


@pytest.fixture(scope="module")
def reader(scored_graph):
    server = Server(["--graph", str(scored_graph)])
    yield server
    server.close()


def fact(requested, actual, reason, store):
    return {"actual_mode": actual, "fallback_reason": reason, "requested_policy": requested, "store": store}


@pytest.mark.parametrize("statement, facts", [
    (f"MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', {QUERY}) AS s ORDER BY s DESC LIMIT 2",
     [fact("auto", "hnsw", None, "Doc.body_emb")]),
    (f"MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', {QUERY}, {{exact: true}}) AS s "
     "ORDER BY s DESC LIMIT 2",
     [fact("exact", "exact", "forced_exact", "Doc.body_emb")]),
    (f"MATCH (a)-[r:CITES]->(b) RETURN a.id AS a, b.id AS b, vector_score(r, 'context_emb', {QUERY}) AS s "
     "ORDER BY s DESC LIMIT 2",
     [fact("auto", "exact", "no_index", "relationship:CITES.context_emb")]),
    (f"MATCH (d:Doc) RETURN d.id AS id ORDER BY vector_score(d, 'body_emb', {QUERY}) DESC, d.id LIMIT 2",
     [fact("auto", "exact", "ordering_requires_exact", None)]),
    ("MATCH (d:Doc) RETURN d.id AS id ORDER BY id LIMIT 2", []),
], ids=["index", "exact asked for", "relationship store", "two sort keys", "no vector score"])
def test_cypher_query_shows_how_vector_scores_were_served(reader, statement, facts):
    result = reader.request("tools/call", {"name": "cypher_query", "arguments": {"query": statement}})
    assert not result["isError"], result["content"][0]["text"]
    assert len(result["structuredContent"]["rows"]) == 2
    assert result["structuredContent"]["diagnostics"]["retrieval"] == facts
    text = result["content"][0]["text"]
    if facts:
        assert "\nretrieval: " + json.dumps(facts, separators=(",", ":")) + "\n" in text
    else:
        assert "retrieval:" not in text


def test_the_rows_are_the_nearest_by_cosine(reader):
    query = json.loads(QUERY)

    def cosine(v):
        return sum(a * b for a, b in zip(query, v)) / (sum(a * a for a in query) * sum(b * b for b in v)) ** 0.5

    want = [[s, t] for (s, t), _ in sorted(CITES.items(), key=lambda item: -cosine(item[1]))[:2]]
    result = reader.request("tools/call", {"name": "cypher_query", "arguments": {
        "query": f"MATCH (a)-[r:CITES]->(b) RETURN a.id AS a, b.id AS b ORDER BY vector_score(r, 'context_emb', "
                 f"{QUERY}) DESC LIMIT 2"}})
    assert [row[:2] for row in result["structuredContent"]["rows"]] == want


# A workspace catalogue whose stored queries rank by vector score, run through `run_recipe_query`.
RECIPES = {
    "nearest": "MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q) AS s ORDER BY s DESC LIMIT 2",
    "nearest_exact": "MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q, {exact: true}) AS s "
                     "ORDER BY s DESC LIMIT 2",
    "cited": "MATCH (a)-[r:CITES]->(b) RETURN a.id AS a, b.id AS b, vector_score(r, 'context_emb', $q) AS s "
             "ORDER BY s DESC LIMIT 2",
    "by_id": "MATCH (d:Doc) WHERE size($q) = 3 RETURN d.id AS id ORDER BY id LIMIT 2",
}


@pytest.fixture(scope="module")
def recipe_reader(scored_graph, tmp_path_factory):
    folder = tmp_path_factory.mktemp("recipes")
    served = folder / "served.tsl"
    served.write_bytes(scored_graph.read_bytes())
    queries = "".join(
        f"        {name}:\n          description: {name}\n          cypher: {json.dumps(cypher)}\n"
        "          parameters: {type: object, additionalProperties: false, properties: {q: {type: array}}, "
        "required: [q]}\n"
        for name, cypher in RECIPES.items())
    manifest = folder / "served_mcp.yaml"
    manifest.write_text("extensions:\n  cypher_recipes:\n    vectors:\n      description: Vector lookups\n"
                        "      queries:\n" + queries)
    manifest.chmod(0o644)  # a found manifest is used only when no one else may write it
    server = Server(["--graph", str(served)])
    yield server
    server.close()


@pytest.mark.parametrize("query, facts", [
    ("nearest", [fact("auto", "hnsw", None, "Doc.body_emb")]),
    ("nearest_exact", [fact("exact", "exact", "forced_exact", "Doc.body_emb")]),
    ("cited", [fact("auto", "exact", "no_index", "relationship:CITES.context_emb")]),
    ("by_id", []),
])
def test_run_recipe_query_carries_the_statement_diagnostics(recipe_reader, query, facts):
    variables = {"q": json.loads(QUERY)}
    result = recipe_reader.request("tools/call", {"name": "run_recipe_query", "arguments": {
        "recipe": "vectors", "query": query, "variables": variables}})
    body = result["structuredContent"]
    assert not result["isError"], body
    assert json.loads(result["content"][0]["text"]) == body
    diagnostics = body["result"]["diagnostics"]
    assert sorted(diagnostics) == ["elapsed_ms", "retrieval", "row_limit", "timeout_ms", "total_rows", "warnings"]
    assert diagnostics["retrieval"] == facts
    assert diagnostics["timeout_ms"] == 180000 and diagnostics["elapsed_ms"] >= 0
    assert diagnostics["warnings"] == [] and diagnostics["row_limit"] is None and diagnostics["total_rows"] is None
    # The same statement through `cypher_query` answers the same rows and the same decisions.
    direct = recipe_reader.request("tools/call", {"name": "cypher_query", "arguments": {
        "query": RECIPES[query], "params": variables}})["structuredContent"]
    assert body["result"]["rows"] == direct["rows"] and body["result"]["row_count"] == 2
    assert direct["diagnostics"]["retrieval"] == facts
