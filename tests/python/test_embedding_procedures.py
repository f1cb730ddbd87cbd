"""Embedding stores through the product: a writable graph MCP server writes vectors made by a hashed-trigram embedder
written here and builds the HNSW index, saves the graph, and `vantrel query` answers nearest-neighbour questions on
the saved file as a brute-force ranking computed here does. The Python module's `_run_cli` takes the same embedder
for query texts, and refuses what a faulty embedder returns. A graph MCP server started from Python constructs the
embedder its manifest names through the host it is handed, once, on first use or at start-up.
"""

import hashlib
import inspect
import json
import math
import os
import subprocess
import sys
import textwrap

import pytest

from conftest import PYTHON_TREE, query_graph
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


# A server run by `_run_mcp_server` with a host that notes, one JSON line each in the file named by its first
# argument, the settings it is handed and the texts its embedder is asked for; a block whose library is "missing"
# fails to construct as an import of it would.
HOSTED_SERVER = textwrap.dedent("""
    import hashlib, json, sys
    import vantrel
    DIMENSION = {dimension}
    {ngram_vector}
    def note(entry):
        with open(sys.argv[1], "a") as out:
            out.write(json.dumps(entry) + "\\n")
    class Ngram:
        dimension = DIMENSION
        model_name = "ngram-16"
        def embed(self, texts):
            note({{"embed": list(texts)}})
            return [ngram_vector(text) for text in texts]
    def host(settings):
        note({{"settings": settings}})
        if json.loads(settings).get("library") == "missing":
            raise ModuleNotFoundError("No module named 'missing'")
        return Ngram()
    vantrel._run_mcp_server(sys.argv[2:], embedder_host=host)
    """).format(dimension=DIMENSION, ngram_vector=inspect.getsource(ngram_vector))

TEXT_QUERY = ("CALL db.node_embeddings.query({type: 'Paper', text_column: 'summary', text: 'vector search graphs', "
              "top_k: 3}) YIELD node RETURN node.id AS id")
MISSING_LIBRARY = ("embedder construction failed (python missing): python embedder construction failed: "
                   "ModuleNotFoundError: No module named 'missing'")


def hosted(graph, block, log):
    manifest = graph.with_name("served_mcp.yaml")
    manifest.write_text("trust: {allow_embedder: true}\nextensions: {embedder: " + block + "}\n")
    os.chmod(manifest, 0o644)
    command = [sys.executable, "-c", HOSTED_SERVER, str(log)]
    arguments = ["--graph", str(graph), "--writable", "--lease-label", "pytest-host"]
    return command, arguments, {"PYTHONPATH": str(PYTHON_TREE), "PATH": "/usr/bin:/bin"}


def noted(log):
    return [json.loads(line) for line in log.read_text().splitlines()] if log.exists() else []


def rows_of(server, query):
    result = server.request("tools/call", {"name": "cypher_query", "arguments": {"query": query}})
    assert not result["isError"], result["content"][0]["text"]
    return result["structuredContent"]["rows"]


@pytest.fixture
def private_graph(embedded_graph, tmp_path):
    path = tmp_path / "served.tsl"
    path.write_bytes(embedded_graph.read_bytes())
    return path


@pytest.mark.parametrize("load, constructed_at_start", [("lazy", False), ("eager", True)])
def test_the_manifest_embedder_is_constructed_once_by_the_host(private_graph, tmp_path, load, constructed_at_start):
    log = tmp_path / "host.log"
    command, arguments, env = hosted(private_graph, "{library: ngram, model: ngram-16, load: " + load + "}", log)
    server = Server(arguments, command=command, env=env)
    settings = [{"settings": '{"library":"ngram","load":"' + load + '","model":"ngram-16"}'}]
    assert noted(log) == (settings if constructed_at_start else [])
    assert rows_of(server, TEXT_QUERY) == [[paper] for paper in ranking("vector search graphs", 3)]
    # A store made afresh by the hosted model records the model's own name.
    assert rows_of(server, "CALL db.node_embeddings.drop({type: 'Paper', text_column: 'summary'}) YIELD dropped "
                           "RETURN dropped") == [[True]]
    assert rows_of(server, "MATCH (p:Paper) WITH collect(p) AS papers CALL db.node_embeddings.embed({type: 'Paper', "
                           "text_column: 'summary', nodes: papers, mode: 'all'}) YIELD embedded, model "
                           "RETURN embedded, model") == [[len(PAPERS), "ngram-16"]]
    assert rows_of(server, TEXT_QUERY) == [[paper] for paper in ranking("vector search graphs", 3)]
    server.close()
    entries = noted(log)
    assert [entry for entry in entries if "settings" in entry] == settings
    embedded = [entry["embed"] for entry in entries if "embed" in entry]
    assert embedded[0] == embedded[2] == ["vector search graphs"]
    assert sorted(embedded[1]) == sorted(PAPERS.values())


def test_a_failing_host_stops_an_eager_start_up(private_graph, tmp_path):
    command, arguments, env = hosted(private_graph, "{library: missing, load: eager}", tmp_path / "host.log")
    run = subprocess.run(command + arguments, input="", capture_output=True, text=True, env=env, timeout=120)
    assert run.returncode != 0
    assert f"vantrel-mcp start-up failed: {MISSING_LIBRARY}" in run.stderr
    assert run.stdout == ""


def test_a_failing_host_fails_each_lazy_use_and_is_asked_again(private_graph, tmp_path):
    log = tmp_path / "host.log"
    command, arguments, env = hosted(private_graph, "{library: missing}", log)
    server = Server(arguments, command=command, env=env)
    for attempt in (1, 2):
        is_error, text = server.cypher(TEXT_QUERY)
        assert is_error
        assert MISSING_LIBRARY in text
        assert len(noted(log)) == attempt
    server.close()


def test_an_embedder_host_that_is_not_callable_is_refused():
    with pytest.raises(TypeError) as raised:
        vantrel._run_mcp_server(["--version"], embedder_host=3)
    assert str(raised.value) == "embedder_host must be callable, not int"



SET_P1 = ("MATCH (p:Paper {id: 'p1'}) CALL db.node_embeddings.set({type: 'Paper', text_column: 'summary', "
          "entries: [{node: p, vector: VECTOR}]}) YIELD stored RETURN stored")
LISTING = ("CALL db.node_embeddings.list() YIELD type, text_column, dimension, count, metric, index_state "
           "RETURN type, text_column, dimension, count, metric, index_state")


@pytest.mark.parametrize("statement, message", [
    (SET_P1.replace("VECTOR", "[1.0, 2.0, 3.0]"),
     "Embedding for node Paper:p1 (entries[0]) has dimension 3, expected 16"),
    (SET_P1.replace("VECTOR", "[1.0, toFloat('NaN')] + [x IN range(1, 14) | 0.5]"),
     "Invalid embedding for node Paper:p1 (entries[0]): vector coordinate 1 must be finite (got NaN)"),
    (SET_P1.replace("VECTOR", "[x IN range(1, 15) | 0.5] + [exp(1000.0)]"),
     "Invalid embedding for node Paper:p1 (entries[0]): vector coordinate 15 must be finite (got inf)"),
    ("WITH range(0, 1000000) AS entries CALL db.node_embeddings.set({type: 'Paper', text_column: 'summary', "
     "entries: entries}) YIELD stored RETURN stored",
     "CALL db.node_embeddings.set: 'entries' holds 1000001 entries, more than the 1000000 one call accepts; split "
     "them over several calls"),
    ("CALL db.node_embeddings.query({type: 'Paper', text_column: 'title', vector: [1.0, 0.0]}) YIELD node "
     "RETURN node.id",
     "No node embedding store 'Paper.title'"),
], ids=["wrong_dimension", "nan", "infinite", "over_the_batch_ceiling", "no_store"])
def test_a_hostile_call_is_refused_and_the_saved_stores_stay_as_they_were(private_graph, statement, message):
    before = query_graph(private_graph, LISTING)
    server = Server(["--graph", str(private_graph), "--writable", "--lease-label", "pytest-hostile"])
    is_error, text = server.cypher(statement)
    assert is_error
    assert message in text
    is_error, text = server.call("save_graph", {})
    assert not is_error, text
    server.close()
    assert query_graph(private_graph, LISTING) == before
    rows = query_graph(private_graph, "CALL db.node_embeddings.query({type: 'Paper', text_column: 'summary', "
                                      f"top_k: 3, vector: {cypher_list(ngram_vector('graph databases'))}}}) "
                                      "YIELD node RETURN node.id")
    assert [row[0] for row in rows] == ranking("graph databases", 3)
