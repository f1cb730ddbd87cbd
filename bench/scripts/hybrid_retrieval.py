#!/usr/bin/python3
"""Hybrid retrieval on the user's road: BM25 top-50 fused with vector top-50, then one hop, per statement.

Builds the code graph of a large real tree with `vantrel-cli build` (default: the system Python's standard
library, whose functions carry docstrings), then through `tessel-mcp-server --writable` over standard input and
output: gives every documented function the vector of the first 200 characters of its docstring under a
deterministic embedder written here (a seeded direction per word, 64 dimensions), builds the HNSW index and saves the graph. A second server loads the saved file and
builds the BM25 text index over the docstrings (text indexes are not saved with a graph yet, so this CALL runs
after every load; its time is printed). Each statement's retrieval decisions (`diagnostics.retrieval`) are
printed once. Then, warm, end to end on the client's side of the pipes, p50 and p95 of
`--calls` calls per statement, the query text rotating over phrases taken from the docstrings:
- bm25-top50: MATCH ... RETURN ..., text_bm25(...) AS s ORDER BY s DESC LIMIT 50;
- vector-top50-hnsw: CALL db.node_embeddings.query({top_k: 50, vector: $v});
- vector-top50-route: MATCH ... RETURN ..., vector_score(...) AS s ORDER BY s DESC LIMIT 50, which the index
  answers;
- vector-top50-exact: the same asking for exact scores ({exact: true}), which scans the store;
- hybrid-one-hop: both top-50 lists fused by reciprocal rank, the best 20, and their callees;
- hybrid-subqueries: the same with each top-50 ranked in a CALL () { } body (`vector_score` for the vectors);
- baselines of the same run: RETURN 1 (pipes, JSON and the worker hand-off) and a node-scan top-50 by a stored
  number over the same functions.

usage: hybrid_retrieval.py [--build-dir build] [--tree /usr/lib/python3.11] [--calls 200]
"""

import argparse
import hashlib
import json
import pathlib
import tempfile
import time

from graph_mcp_cypher import Server, build_graph, cypher, percentiles, timed_calls

DIMENSION = 64
PAGE = 1000

STATEMENTS = {
    "return-1": ("RETURN 1 AS one", False),
    "scan-top50": ("MATCH (f:Function) RETURN f.id AS id, f.line_number AS l ORDER BY l DESC LIMIT 50", False),
    "bm25-top50": ("MATCH (f:Function) WHERE f.docstring IS NOT NULL RETURN f.id AS id, "
                   "text_bm25(f, 'docstring', $q) AS s "
                   "ORDER BY s DESC LIMIT 50", False),
    "vector-top50-hnsw": ("CALL db.node_embeddings.query({type: 'Function', text_column: 'docstring', top_k: 50, "
                          "vector: $v}) YIELD node, score RETURN node.id AS id, score", True),
    "vector-top50-route": ("MATCH (f:Function) WHERE vector_score(f, 'docstring_emb', $v) IS NOT NULL "
                           "RETURN f.id AS id, vector_score(f, 'docstring_emb', $v) AS s "
                           "ORDER BY s DESC LIMIT 50", True),
    "vector-top50-exact": ("MATCH (f:Function) WHERE vector_score(f, 'docstring_emb', $v, {exact: true}) IS NOT NULL "
                           "RETURN f.id AS id, vector_score(f, 'docstring_emb', $v, {exact: true}) AS s "
                           "ORDER BY s DESC LIMIT 50", True),
    "hybrid-one-hop": (
        "MATCH (f:Function) WHERE f.docstring IS NOT NULL "
        "WITH f, text_bm25(f, 'docstring', $q) AS t ORDER BY t DESC LIMIT 50 "
        "WITH collect(f) AS text_hits "
        "CALL db.node_embeddings.query({type: 'Function', text_column: 'docstring', top_k: 50, vector: $v}) "
        "YIELD node WITH text_hits, collect(node) AS vector_hits "
        "UNWIND [i IN range(0, size(text_hits) - 1) | {n: text_hits[i], r: 1.0 / (60 + i)}] + "
        "[i IN range(0, size(vector_hits) - 1) | {n: vector_hits[i], r: 1.0 / (60 + i)}] AS hit "
        "WITH hit.n AS f, sum(hit.r) AS fused ORDER BY fused DESC LIMIT 20 "
        "OPTIONAL MATCH (f)-[:CALLS]->(g) RETURN f.id AS id, fused, count(g) AS callees ORDER BY fused DESC", True),
    "hybrid-subqueries": (
        "CALL () { MATCH (f:Function) WHERE f.docstring IS NOT NULL "
        "RETURN f, text_bm25(f, 'docstring', $q) AS t ORDER BY t DESC LIMIT 50 } "
        "WITH collect(f) AS text_hits "
        "CALL () { MATCH (f:Function) WHERE vector_score(f, 'docstring_emb', $v) IS NOT NULL "
        "RETURN f, vector_score(f, 'docstring_emb', $v) AS s ORDER BY s DESC LIMIT 50 } "
        "WITH text_hits, collect(f) AS vector_hits "
        "UNWIND [i IN range(0, size(text_hits) - 1) | {n: text_hits[i], r: 1.0 / (60 + i)}] + "
        "[i IN range(0, size(vector_hits) - 1) | {n: vector_hits[i], r: 1.0 / (60 + i)}] AS hit "
        "WITH hit.n AS f, sum(hit.r) AS fused ORDER BY fused DESC LIMIT 20 "
        "OPTIONAL MATCH (f)-[:CALLS]->(g) RETURN f.id AS id, fused, count(g) AS callees ORDER BY fused DESC", True),
}


def word_vector(text):
    """The sum of one pseudo-random unit direction per word (seeded by the word's hash), so that texts sharing
    words point alike: deterministic, and independent of any model."""
    vector = [0.0] * DIMENSION
    for word in text.lower().split():
        seed = hashlib.sha256(word.encode()).digest()
        for d in range(DIMENSION):
            vector[d] += (seed[d % len(seed)] ^ (d * 37 & 0xFF)) / 127.5 - 1.0
    return vector


def rows(server, statement):
    """Every row, in pages; a page too large for the server's response budget is asked again at half the size."""
    out = []
    size = PAGE
    while True:
        answer = cypher(server, f"{statement} SKIP {len(out)} LIMIT {size}")["structuredContent"]
        if "rows" not in answer:
            if size == 1:
                raise SystemExit(f"one row is past the response budget: {statement}")
            size //= 2
            continue
        out += answer["rows"]
        if len(answer["rows"]) < size:
            return out


def initialise(server):
    server.call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                               "clientInfo": {"name": "bench", "version": "1"}})
    server.notify("notifications/initialized")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--tree", default="/usr/lib/python3.11")
    parser.add_argument("--calls", type=int, default=200)
    args = parser.parse_args()
    bin_dir = pathlib.Path(args.build_dir) / "bin"
    program = str(bin_dir / "tessel-mcp-server")
    with tempfile.TemporaryDirectory() as scratch:
        graph = build_graph(bin_dir, args.tree, pathlib.Path(scratch))

        writer = Server(program, graph, ("--writable",))
        initialise(writer)
        # The embedder reads the first 200 characters of a docstring, which keeps the pages within the
        # server's response budget.
        documents = rows(writer, "MATCH (f:Function) WHERE f.docstring IS NOT NULL "
                                 "RETURN f.id, substring(f.docstring, 0, 200) ORDER BY f.id")
        documents = [(key, text) for key, text in documents if isinstance(text, str) and text.strip()]
        functions = rows(writer, "MATCH (f:Function) RETURN count(f) AS n ORDER BY n")[0][0]
        start = time.perf_counter()
        for first in range(0, len(documents), 2000):
            batch = [{"id": key, "v": word_vector(text)} for key, text in documents[first:first + 2000]]
            cypher(writer, "UNWIND $rows AS row MATCH (f:Function {id: row.id}) WITH collect({node: f, vector: row.v}) "
                           "AS e CALL db.node_embeddings.set({type: 'Function', text_column: 'docstring', entries: e}) "
                           "YIELD stored RETURN stored", {"rows": batch})
        cypher(writer, "CALL db.node_embeddings.build_index({type: 'Function', text_column: 'docstring'}) YIELD indexed "
                       "RETURN indexed")
        result = writer.call("tools/call", {"name": "save_graph", "arguments": {}})
        if result.get("isError"):
            raise SystemExit(result["content"][0]["text"])
        writer.close()
        print(f"{functions} functions, {len(documents)} with docstrings: vectors set, HNSW built and saved in "
              f"{time.perf_counter() - start:.1f} s")

        server = Server(program, graph, ("--writable",))
        initialise(server)
        start = time.perf_counter()
        built = cypher(server, "CALL db.node_text_index.build({type: 'Function', text_column: 'docstring'}) "
                               "YIELD indexed, skipped, terms RETURN indexed, skipped, terms")["structuredContent"]["rows"]
        print(f"text index build after load: {(time.perf_counter() - start) * 1000:.0f} ms "
              f"(indexed, skipped, terms: {built[0]})")

        phrases = [" ".join(text.split()[:4]) for _, text in documents[:: max(1, len(documents) // 97)]][:97]
        vectors = [word_vector(phrase) for phrase in phrases]
        print(f"{'statement':<20} {'p50 ms':>9} {'p95 ms':>9}  retrieval")
        for name, (statement, needs_vector) in STATEMENTS.items():
            def call(i, statement=statement, needs_vector=needs_vector):
                params = {}
                if "$q" in statement:
                    params["q"] = phrases[i % len(phrases)]
                if needs_vector:
                    params["v"] = vectors[i % len(vectors)]
                return cypher(server, statement, params)
            first = call(0)
            p50, p95 = percentiles(timed_calls(args.calls, call))
            decisions = first["structuredContent"]["diagnostics"]["retrieval"]
            print(f"{name:<20} {p50:9.2f} {p95:9.2f}  {json.dumps(decisions, separators=(',', ':'))}")
        server.close()


if __name__ == "__main__":
    main()
