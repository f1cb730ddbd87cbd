"""Retrieval inside Cypher on the graph of a real tree: the C# of CsvHelper from the shared corpora, built by
`vantrel-cli build`, saved, and loaded by a writable graph MCP server.

BM25: the node text index over the functions' docstrings, and a relationship text index over the same texts
copied onto the HAS_METHOD relationships that lead to them, score every entity as the textbook formula computed
here does (k1 1.2, b 0.75, idf ln((N - df + 0.5) / (df + 0.5) + 1)) over the same terms, read here with Python's
own Unicode tables; the top ten agree, and the saved file keeps both indexes. Vectors: a hashed-trigram embedder written here gives each docstring a
vector; the exact roads (CALL ... exact and vector_score ... ORDER BY ... LIMIT) rank as a brute-force ranking
computed here does, and the HNSW index of the saved file finds at least 95% of the true ten nearest.
"""

import hashlib
import math
import shutil
import subprocess
import unicodedata

import pytest

from conftest import CLI, CORPORA, query_graph
from test_graph_mcp_writes import Server

K1 = 1.2
B = 0.75
DIMENSION = 32
PAGE = 250


pytestmark = [pytest.mark.long_running]


def analyse(text):
    """Terms: maximal runs of letters and digits, each character lower-cased on its own."""
    terms, run = [], []
    for ch in text:
        if ch.isalnum() or unicodedata.category(ch) in ("Nd", "Nl", "No"):
            run.append(ch.lower())
        elif run:
            terms.append("".join(run))
            run = []
    if run:
        terms.append("".join(run))
    return terms


class Bm25Oracle:
    def __init__(self, documents):
        self.tf = {key: {} for key in documents}
        self.length = {}
        self.df = {}
        for key, text in documents.items():
            terms = analyse(text)
            self.length[key] = len(terms)
            for term in terms:
                self.tf[key][term] = self.tf[key].get(term, 0) + 1
            for term in self.tf[key]:
                self.df[term] = self.df.get(term, 0) + 1
        self.n = len(documents)
        self.average = sum(self.length.values()) / self.n

    def scores(self, query):
        seen = []
        for term in analyse(query):
            if term in self.df and term not in seen:
                seen.append(term)
        idf = {t: math.log((self.n - self.df[t] + 0.5) / (self.df[t] + 0.5) + 1) for t in seen}
        out = {}
        for key, counts in self.tf.items():
            score = 0.0
            for term in seen:
                f = counts.get(term, 0)
                if f:
                    score += idf[term] * f * (K1 + 1) / (f + K1 * (1 - B + B * self.length[key] / self.average))
            out[key] = score
        return out


def trigram_vector(text):
    padded = "  " + text.lower() + "  "
    vector = [0.0] * DIMENSION
    for i in range(len(padded) - 2):
        digest = int.from_bytes(hashlib.blake2b(padded[i:i + 3].encode(), digest_size=8).digest(), "little")
        vector[digest % DIMENSION] += 1.0 if (digest >> 32) & 1 else -1.0
    return vector


def cosine(a, b):
    na = math.sqrt(sum(x * x for x in a))
    nb = math.sqrt(sum(x * x for x in b))
    return sum(x * y for x, y in zip(a, b)) / (na * nb) if na * nb > 0 else 0.0


def rows_of(server, statement, params=None):
    """Every row of a statement ordered by id, read in pages so that no answer is cut short: a page the
    server's response budget turns into a preview is asked again at half the size."""
    out = []
    page_size = PAGE
    while True:
        arguments = {"query": f"{statement} SKIP {len(out)} LIMIT {page_size}"}
        if params:
            arguments["params"] = params
        result = server.request("tools/call", {"name": "cypher_query", "arguments": arguments})
        assert not result["isError"], result["content"][0]["text"]
        if "rows" not in result["structuredContent"]:
            assert page_size > 1, result["structuredContent"]
            page_size //= 2
            continue
        page = result["structuredContent"]["rows"]
        out += page
        if len(page) < page_size:
            return out


def assert_ranked_like(returned, oracle, k, tolerance):
    """The returned (id, score) pairs are the oracle's best k: each score is the oracle's, they come best
    first, and nothing the oracle ranks above the k-th by more than the tolerance was left out."""
    assert len(returned) == min(k, len(oracle))
    ids = [key for key, _ in returned]
    assert len(set(ids)) == len(ids)
    for key, score in returned:
        assert score == pytest.approx(oracle[key], rel=tolerance, abs=tolerance)
    scores = [score for _, score in returned]
    assert scores == sorted(scores, reverse=True)
    last = scores[-1]
    missing = [key for key, score in oracle.items() if key not in ids and score > last * (1 + tolerance) + tolerance]
    assert missing == []


@pytest.fixture(scope="module")
def corpus_graph(tmp_path_factory):
    root = CORPORA / "csharp-CsvHelper"
    if not root.is_dir():
        pytest.skip(f"{root} is not on this machine: the shared corpora sit beside the checkout")
    out = tmp_path_factory.mktemp("retrieval")
    tree = out / "CsvHelper"
    shutil.copytree(root, tree)
    graph = out / "graphs" / "csvhelper.tsl"
    graph.parent.mkdir()
    run = subprocess.run([str(CLI), "build", str(tree), "--output", str(graph)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return graph


@pytest.fixture(scope="module")
def served(corpus_graph):
    server = Server(["--graph", str(corpus_graph), "--writable", "--lease-label", "pytest-retrieval"])
    yield server
    server.close()


# Each kind of text index over the docstrings of the tree: how its texts are put in place, read back, indexed,
# listed, counted and scored, and how its ten best are asked for.
ENTITIES = {
    "node": {
        "setup": None,
        "documents": "MATCH (f:Function) WHERE f.docstring IS NOT NULL RETURN f.id, f.docstring ORDER BY f.id",
        "build": "CALL db.node_text_index.build({type: 'Function', text_column: 'docstring'}) "
                 "YIELD indexed, skipped, terms RETURN indexed, skipped, terms",
        "listing": "CALL db.node_text_index.list() YIELD type, text_column, documents, terms, skipped, index_state, "
                   "delta RETURN type, text_column, documents, terms, skipped, index_state, delta ORDER BY type",
        "entities": "MATCH (f:Function) RETURN count(f) AS n ORDER BY n",
        "indexed": ("Function", "docstring"),
        "scored": "MATCH (f:Function) RETURN f.id, text_bm25(f, 'docstring', $q) ORDER BY f.id",
        "top": "MATCH (f:Function) WHERE f.docstring IS NOT NULL "
               "RETURN f.id AS id, text_bm25(f, 'docstring', $q) AS s ORDER BY s DESC LIMIT 10",
    },
    "relationship": {
        "setup": "MATCH ()-[r:HAS_METHOD]->(f) WHERE f.docstring IS NOT NULL SET r.summary = f.docstring",
        "documents": "MATCH ()-[r:HAS_METHOD]->(f:Function) WHERE r.summary IS NOT NULL "
                     "RETURN f.id, r.summary ORDER BY f.id",
        "build": "CALL db.relationship_text_index.build({type: 'HAS_METHOD', text_column: 'summary'}) "
                 "YIELD indexed, skipped, terms RETURN indexed, skipped, terms",
        "listing": "CALL db.relationship_text_index.list() YIELD type, text_column, documents, terms, skipped, "
                   "index_state, delta RETURN type, text_column, documents, terms, skipped, index_state, delta "
                   "ORDER BY type",
        "entities": "MATCH ()-[r:HAS_METHOD]->() RETURN count(r) AS n ORDER BY n",
        "indexed": ("HAS_METHOD", "summary"),
        "scored": "MATCH ()-[r:HAS_METHOD]->(f:Function) RETURN f.id, text_bm25(r, 'summary', $q) ORDER BY f.id",
        "top": "MATCH ()-[r:HAS_METHOD]->(f:Function) WHERE r.summary IS NOT NULL "
               "RETURN f.id AS id, text_bm25(r, 'summary', $q) AS s ORDER BY s DESC LIMIT 10",
    },
}


@pytest.fixture(scope="module")
def corpus_texts(served):
    """Per kind, the texts its index reads, keyed by the function they document."""
    out = {}
    for entity, spec in ENTITIES.items():
        if spec["setup"]:
            is_error, text = served.cypher(spec["setup"])
            assert not is_error, text
        rows = rows_of(served, spec["documents"])
        docs = {key: text for key, text in rows if isinstance(text, str)}
        # Combining marks are where Python's letters and the Unicode Alphabetic property part ways; the oracle
        # reads the same terms only where the documents hold none.
        assert not any(unicodedata.category(ch).startswith("M") for text in docs.values() for ch in text)
        # One relationship per documented method: a key that showed twice would hide a score.
        assert len(docs) == len(rows) > 500
        out[entity] = docs
    return out


@pytest.fixture(scope="module")
def documents(corpus_texts):
    return corpus_texts["node"]


@pytest.fixture(scope="module")
def text_indexes(served, corpus_texts):
    oracles = {}
    for entity, spec in ENTITIES.items():
        is_error, text = served.cypher(spec["build"])
        assert not is_error, text
        oracles[entity] = Bm25Oracle(corpus_texts[entity])
    return oracles


@pytest.mark.parametrize("entity", ENTITIES)
def test_the_build_counts_documents_terms_and_skipped_entities(served, corpus_texts, text_indexes, entity):
    spec = ENTITIES[entity]
    rows = rows_of(served, spec["listing"])
    total = rows_of(served, spec["entities"])[0][0]
    docs = corpus_texts[entity]
    assert rows == [[*spec["indexed"], len(docs), len(text_indexes[entity].df), total - len(docs), "online", 0]]


QUERIES = ["field", "Gets or sets the delimiter", "header record", "type converter options", "CULTURE info",
           "Returns the field at the index", "the", "configuration xyzzy"]


@pytest.mark.parametrize("entity", ENTITIES)
@pytest.mark.parametrize("query", QUERIES)
def test_every_entity_scores_as_the_textbook_formula(served, text_indexes, entity, query):
    oracle = text_indexes[entity].scores(query)
    rows = rows_of(served, ENTITIES[entity]["scored"], {"q": query})
    scored = {key: score for key, score in rows if score is not None}
    assert set(scored) == set(oracle)
    for key, score in scored.items():
        assert score == pytest.approx(oracle[key], rel=1e-6, abs=1e-12)


@pytest.mark.parametrize("entity", ENTITIES)
@pytest.mark.parametrize("query", QUERIES)
def test_the_top_ten_is_the_textbook_top_ten(served, text_indexes, entity, query):
    oracle = text_indexes[entity].scores(query)
    result = served.request("tools/call", {"name": "cypher_query", "arguments": {
        "query": ENTITIES[entity]["top"], "params": {"q": query}}})
    assert not result["isError"], result["content"][0]["text"]
    returned = [(key, score) for key, score in result["structuredContent"]["rows"]]
    # Every entity the statement keeps has a document, so no null (which a descending order puts first) shows.
    assert all(score is not None for _, score in returned)
    assert_ranked_like(returned, oracle, 10, 1e-6)


@pytest.fixture(scope="module")
def embedded_graph(served, documents, text_indexes, corpus_graph):
    """Every documented function's vector stored and indexed, then the graph saved over its file with its text
    indexes."""
    entries = [{"id": key, "v": trigram_vector(text)} for key, text in sorted(documents.items())]
    for start in range(0, len(entries), 200):
        result = served.request("tools/call", {"name": "cypher_query", "arguments": {
            "query": "UNWIND $rows AS row MATCH (f:Function {id: row.id}) WITH collect({node: f, vector: row.v}) AS e "
                     "CALL db.node_embeddings.set({type: 'Function', text_column: 'docstring', entries: e, "
                     "metric: 'cosine'}) YIELD stored RETURN stored",
            "params": {"rows": entries[start:start + 200]}}})
        assert not result["isError"], result["content"][0]["text"]
    is_error, text = served.cypher("CALL db.node_embeddings.build_index({type: 'Function', text_column: 'docstring'}) "
                                   "YIELD indexed RETURN indexed")
    assert not is_error, text
    is_error, text = served.call("save_graph", {})
    assert not is_error, text
    return {key: vector for key, vector in ((e["id"], e["v"]) for e in entries)}


def query_texts(documents, count):
    """Query texts that are no docstring: the first half of every n-th one, shuffled by its hash."""
    keys = sorted(documents, key=lambda k: hashlib.sha256(k.encode()).digest())[:count]
    return [documents[k][: max(8, len(documents[k]) // 2)] for k in keys]


def cypher_list(vector):
    return "[" + ", ".join(repr(float(x)) for x in vector) + "]"


def test_exact_vector_roads_rank_as_brute_force_on_the_saved_file(embedded_graph, corpus_graph, documents):
    for text in query_texts(documents, 6):
        query = trigram_vector(text)
        oracle = {key: cosine(query, vector) for key, vector in embedded_graph.items()}
        called = query_graph(corpus_graph, "CALL db.node_embeddings.query({type: 'Function', text_column: "
                                           f"'docstring', top_k: 10, exact: true, vector: {cypher_list(query)}}}) "
                                           "YIELD node, score, search_method RETURN node.id, score, search_method")
        assert {row[2] for row in called} == {"exact"}
        assert_ranked_like([(row[0], row[1]) for row in called], oracle, 10, 1e-5)
        scored = query_graph(corpus_graph, "MATCH (f:Function) WHERE f.docstring IS NOT NULL RETURN f.id AS id, "
                                           f"vector_score(f, 'docstring_emb', {cypher_list(query)}) AS s "
                                           "ORDER BY s DESC LIMIT 10")
        assert_ranked_like([(row[0], row[1]) for row in scored], oracle, 10, 1e-5)


def test_the_hnsw_index_of_the_saved_file_finds_the_true_nearest(embedded_graph, corpus_graph, documents):
    """recall@10: many docstrings here are alike word for word, so a function that ties the true tenth counts as
    one of the true ten."""
    found = 0
    texts = query_texts(documents, 40)
    for text in texts:
        query = trigram_vector(text)
        scores = {key: cosine(query, vector) for key, vector in embedded_graph.items()}
        tenth = sorted(scores.values(), reverse=True)[9]
        rows = query_graph(corpus_graph, "CALL db.node_embeddings.query({type: 'Function', text_column: "
                                         f"'docstring', top_k: 10, vector: {cypher_list(query)}}}) "
                                         "YIELD node, search_method RETURN node.id, search_method")
        assert {row[1] for row in rows} == {"hnsw"}
        assert len({row[0] for row in rows}) == len(rows) == 10
        found += sum(1 for row in rows if scores[row[0]] >= tenth - 1e-6)
    assert found / (10 * len(texts)) >= 0.95


@pytest.mark.parametrize("entity", ENTITIES)
def test_the_saved_file_keeps_the_text_index(embedded_graph, corpus_graph, corpus_texts, text_indexes, entity):
    """The save above wrote the text index with the graph: the reloaded index is listed as it was built and
    scores every entity as the textbook formula does, with no rebuild."""
    spec = ENTITIES[entity]
    docs = corpus_texts[entity]
    listed = query_graph(corpus_graph, spec["listing"])
    total = query_graph(corpus_graph, spec["entities"])[0][0]
    assert listed == [[*spec["indexed"], len(docs), len(text_indexes[entity].df), total - len(docs), "online", 0]]
    for query in QUERIES[:4]:
        oracle = text_indexes[entity].scores(query)
        rows = query_graph(corpus_graph, spec["scored"].replace("$q", repr(query)))
        scored = {key: score for key, score in rows if score is not None}
        assert set(scored) == set(oracle)
        for key, score in scored.items():
            assert score == pytest.approx(oracle[key], rel=1e-6, abs=1e-12)


@pytest.mark.parametrize("section", ["text_index", "edge_text_index"])
def test_a_damaged_text_index_section_refuses_the_load(embedded_graph, corpus_graph, tmp_path, section):
    """One flipped byte at the end of either text index section is caught by its digest; the sections are
    found by the file's own layout as the stand-in package reads it."""
    from tessel import _container

    header, metadata = _container.read_head_and_metadata(corpus_graph)
    end = _container.HEAD_SIZE + header.metadata_length
    for name, length in _container.section_layout(metadata):
        end += length
        if name == section:
            break
    else:
        pytest.fail(f"the saved file has no {section} section")
    damaged = tmp_path / "damaged.tsl"
    data = bytearray(corpus_graph.read_bytes())
    data[end - 1] ^= 0xFF
    damaged.write_bytes(bytes(data))
    run = subprocess.run([str(CLI), "query", "--graph", str(damaged), "MATCH (f:Function) RETURN count(f)"],
                         capture_output=True, text=True)
    assert run.returncode == 1
    assert (f"the '{section}' section of this .tsl file is corrupt \u2014 it does not match the CRC32 digest "
            "recorded when the file was written") in run.stderr
    assert run.stderr.rstrip().endswith("Restore the file from a backup or rebuild the graph from its source.")
