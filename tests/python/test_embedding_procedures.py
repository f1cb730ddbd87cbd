"""Embedding stores through the product: a writable graph MCP server writes vectors made by a hashed-trigram embedder
written here and builds the HNSW index, saves the graph, and `vantrel query` answers nearest-neighbour questions on
the saved file as a brute-force ranking computed here does. The Python module's `_run_cli` takes the same embedder
for query texts, and refuses what a faulty embedder returns.
"""

import hashlib
import json
import math

import pytest

from conftest import query_graph
from test_graph_mcp_writes import Server

import vantrel

DIMENSION = 16
PAPERS = {
    "p1": "graph databases store nodes and edges",
    "p2": "vector search with hnsw graphs",
    "p3": "relational databases and sql joins",
    "p4": "nearest neighbour search in vector spaces",
    "p5": "property graphs and cypher queries",
    "p6": "cooking pasta with tomatoes",
}


def ngram_vector(text, dimension=DIMENSION):
    """Hashed character trigrams of the lower-cased text, each signed by one bit of its hash."""
    padded = "  " + text.lower() + "  "
    vector = [0.0] * dimension
    for i in range(len(padded) - 2):
        digest = int.from_bytes(hashlib.blake2b(padded[i:i + 3].encode(), digest_size=8).digest(), "little")
        vector[digest % dimension] += 1.0 if (digest >> 32) & 1 else -1.0
    return vector


class NgramEmbedder:
    dimension = DIMENSION
    model_name = "ngram-16"

    def __init__(self):
        self.calls = []

    def embed(self, texts):
        self.calls.append(list(texts))
        return [ngram_vector(text) for text in texts]


def cosine(a, b):
    return sum(x * y for x, y in zip(a, b)) / math.sqrt(sum(x * x for x in a) * sum(y * y for y in b))


def ranking(query_text, k):
    """The paper ids ranked by cosine to the text's vector, best first; ties keep creation order."""
    query = ngram_vector(query_text)
    scored = sorted(PAPERS, key=lambda p: -cosine(ngram_vector(PAPERS[p]), query))
    return scored[:k]


def cypher_list(vector):
    return "[" + ", ".join(repr(float(x)) for x in vector) + "]"


@pytest.fixture(scope="module")
def embedded_graph(shop_graph, tmp_path_factory):
    """The shop graph with six papers whose summaries are embedded and indexed, saved through the server."""
    home = tmp_path_factory.mktemp("embedded")
    path = home / "served.tsl"
    path.write_bytes(shop_graph.read_bytes())
    server = Server(["--graph", str(path), "--writable", "--lease-label", "pytest-embedder"])
    creates = ", ".join(f"(:Paper {{id: '{p}', summary: '{s}'}})" for p, s in PAPERS.items())
    writes = [
        f"CREATE {creates}",
        "UNWIND [" + ", ".join(f"{{id: '{p}', v: {cypher_list(ngram_vector(s))}}}" for p, s in PAPERS.items()) + "] "
        "AS row MATCH (p:Paper {id: row.id}) WITH collect({node: p, vector: row.v}) AS entries "
        "CALL db.node_embeddings.set({type: 'Paper', text_column: 'summary', entries: entries}) YIELD stored "
        "RETURN stored",
        "CALL db.node_embeddings.build_index({type: 'Paper', text_column: 'summary'}) YIELD indexed RETURN indexed",
    ]
    for statement in writes:
        is_error, text = server.cypher(statement)
        assert not is_error, text
    is_error, text = server.call("save_graph", {})
    assert not is_error, text
    server.close()
    return path


def test_the_saved_store_lists_its_index_online(embedded_graph):
    rows = query_graph(embedded_graph, "CALL db.node_embeddings.list() YIELD type, text_column, dimension, count, "
                                       "metric, index_state, delta RETURN type, text_column, dimension, count, "
                                       "metric, index_state, delta")
    assert rows == [["Paper", "summary", DIMENSION, 6, "cosine", "online", 0]]


@pytest.mark.parametrize("query_text", ["vector search graphs", "graph databases", "pasta with tomatoes"])
def test_a_saved_graph_answers_by_vector_as_a_brute_force_ranking(embedded_graph, query_text):
    rows = query_graph(embedded_graph, "CALL db.node_embeddings.query({type: 'Paper', text_column: 'summary', "
                                       f"top_k: 3, vector: {cypher_list(ngram_vector(query_text))}}}) "
                                       "YIELD node, search_method RETURN node.id, search_method")
    assert [row[0] for row in rows] == ranking(query_text, 3)
    assert {row[1] for row in rows} == {"hnsw"}


def run_cli_rows(capfd, argv, **kwargs):
    capfd.readouterr()
    vantrel._run_cli(argv, **kwargs)
    return json.loads(capfd.readouterr().out)["rows"]


def test_query_texts_are_embedded_once_per_statement_by_the_callers_embedder(embedded_graph, capfd):
    embedder = NgramEmbedder()
    statement = (
        "CALL db.node_embeddings.query({type: 'Paper', text_column: 'summary', text: 'vector search graphs', "
        "top_k: 3}) YIELD node WITH collect(node.id) AS a "
        "CALL db.node_embeddings.query({type: 'Paper', text_column: 'summary', text: $q, top_k: 3}) YIELD node "
        "RETURN a, collect(node.id) AS b")
    rows = run_cli_rows(capfd, ["query", "-g", str(embedded_graph), "--format", "json", "--param",
                                "q=vector search graphs", statement], embedder=embedder)
    expected = ranking("vector search graphs", 3)
    assert rows == [[expected, expected]]
    assert embedder.calls == [["vector search graphs"]]


class OneVectorEmbedder(NgramEmbedder):
    def embed(self, texts):
        return [ngram_vector(texts[0])]


class NaNEmbedder(NgramEmbedder):
    def embed(self, texts):
        vectors = super().embed(texts)
        vectors[0][3] = float("nan")
        return vectors


class ShortEmbedder(NgramEmbedder):
    def embed(self, texts):
        return [vector[:-1] for vector in super().embed(texts)]


class FailingEmbedder(NgramEmbedder):
    def embed(self, texts):
        raise ValueError("model offline")


TWO_TEXTS = (
    "CALL db.node_embeddings.query({type: 'Paper', text_column: 'summary', text: 'graphs', top_k: 1}) YIELD node "
    "WITH node CALL db.node_embeddings.query({type: 'Paper', text_column: 'summary', text: 'pasta', top_k: 1}) "
    "YIELD node AS other RETURN node.id, other.id")


@pytest.mark.parametrize("embedder, message", [
    (None, "requires a registered embedding model. Pass embedder=model to vantrel._run_cli (Python)"),
    (OneVectorEmbedder(), "text_score: model.embed() returned 1 vectors for 2 texts"),
    (NaNEmbedder(), "text_score: model returned an invalid vector: vector coordinate 3 must be finite (got NaN)"),
    (ShortEmbedder(), "text_score: model returned a vector of dimension 15 (expected 16)"),
    (FailingEmbedder(), "python embedder failed: ValueError: model offline"),
], ids=["none", "too_few_vectors", "nan", "wrong_dimension", "raises"])
def test_what_a_faulty_embedder_returns_fails_the_statement(embedded_graph, embedder, message):
    kwargs = {} if embedder is None else {"embedder": embedder}
    with pytest.raises(RuntimeError) as raised:
        vantrel._run_cli(["query", "-g", str(embedded_graph), TWO_TEXTS], **kwargs)
    assert message in str(raised.value)


def test_an_object_without_embed_is_refused_before_anything_runs(embedded_graph):
    with pytest.raises(TypeError) as raised:
        vantrel._run_cli(["query", "-g", str(embedded_graph), "RETURN 1"], embedder=object())
    assert str(raised.value) == "embedder must have a 'dimension' and an 'embed' method, not object"
