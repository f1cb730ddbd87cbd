"""A node named by a stored property, read back through the command line: statements write the graph and save
it (the test-only statement runner), `vantrel-cli query` loads the file and answers. What a reference named is
stored, so neither the deletion of that node nor a later node in its storage slot changes what the file holds,
and a reference to a node that was already gone is stored as null."""
import subprocess

import pytest

from conftest import BUILD_DIR, query_graph

RUNNER = BUILD_DIR / "engine" / "cypher_statement_runner"

PAIR = "CREATE (:P {id: 1, name: 'a'})-[:K]->(:P {id: 2, name: 'b'})"
STORE_LIVE = "MATCH (a)-[r:K]->(b) SET b.ref = startNode(r), b.lst = [startNode(r), 1], r.at = {n: startNode(r)}"
STORE_DEAD = ("MATCH (a)-[r:K]->(b) WITH a, b, startNode(r) AS s DETACH DELETE a "
              "SET b.ref = s, b.lst = [s, 1], b.own = a")
STORE_SNAPSHOT = "MATCH (a)-[:K]->(b) SET b.full = a"
DELETE_A = "MATCH (a:P {id: 1}) DETACH DELETE a"
REUSE_SLOT = "CREATE (:P {id: 3, name: 'c'})"


def saved_graph(path, statements):
    if not RUNNER.exists():
        pytest.fail(f"{RUNNER} is missing: build first")
    script = "\n;\n".join(statements) + "\n"
    done = subprocess.run([str(RUNNER), "--save", str(path)], input=script, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert '"error"' not in done.stdout, done.stdout
    return path


@pytest.mark.parametrize(
    "statements, query, rows",
    [
        pytest.param([PAIR, STORE_LIVE], "MATCH ()-[r:K]->(n:P {id: 2}) RETURN n.ref, n.lst, r.at",
                     [["a", ["a", 1], {"n": "a"}]], id="stored-as-the-title"),
        pytest.param([PAIR, STORE_LIVE, DELETE_A, REUSE_SLOT],
                     "MATCH (n:P {id: 2}), (c:P {id: 3}) RETURN n.ref, n.lst, n.ref = c.name",
                     [["a", ["a", 1], False]], id="kept-when-the-node-is-deleted-and-its-slot-reused"),
        pytest.param([PAIR, STORE_DEAD],
                     "MATCH (n:P {id: 2}) RETURN n.ref IS NULL, coalesce(n.ref, 'none'), count(n.ref), n.lst, "
                     "n.own IS NULL",
                     [[True, "none", 0, [None, 1], True]], id="to-a-node-already-gone-is-null"),
        pytest.param([PAIR, STORE_SNAPSHOT, DELETE_A, REUSE_SLOT],
                     "MATCH (n:P {id: 2}) WITH n.full AS x MATCH (x) RETURN x.name", [],
                     id="a-node-value-whose-slot-was-reused-matches-nothing"),
    ],
)
def test_a_saved_node_reference_reads_as_what_it_named(tmp_path, statements, query, rows):
    graph = saved_graph(tmp_path / "refs.tsl", statements)
    assert query_graph(graph, query) == rows
