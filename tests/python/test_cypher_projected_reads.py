"""RETURN and WITH bind their items once, before a row: a property read of a variable finds the variable where
the first row holds it and reads the store by a key bound once, and the result table and DISTINCT read column i
where the projection wrote it. Rows of one set need not share a layout (an OPTIONAL MATCH that found nothing
binds fewer nodes), and a variable may hold a value, a relationship or a deleted node instead of a live node:
each of these must still read its own answer."""
import pytest

from test_cypher_answers import answer

GRAPH = ["CREATE (:A {k: 1}), (:A {k: 2})-[:R {w: 5}]->(:B {name: 'b2'}), (:C {name: 'c'})"]

ROWS = [
    # The first row binds no `b`, so `c` sits one place earlier in it than in the second row.
    ("rows laid out apart", "MATCH (a:A) OPTIONAL MATCH (a)-[:R]->(b) MATCH (c:C) RETURN a.k, b.name, c.name",
     ["a.k", "b.name", "c.name"], [[1, None, "c"], [2, "b2", "c"]]),
    ("rows laid out apart, through a WITH",
     "MATCH (a:A) OPTIONAL MATCH (a)-[:R]->(b) WITH a, b MATCH (c:C) RETURN a.k, b.name, c.name",
     ["a.k", "b.name", "c.name"], [[1, None, "c"], [2, "b2", "c"]]),
    # A bare variable a WITH passes on keeps its node binding, found where each row holds it.
    ("bare variables passed on from rows laid out apart",
     "MATCH (a:A) OPTIONAL MATCH (a)-[:R]->(b) MATCH (c:C) WITH c, b, a RETURN a.k, b.name, c.name",
     ["a.k", "b.name", "c.name"], [[1, None, "c"], [2, "b2", "c"]]),
    # ORDER BY after RETURN reads names the projection carries past its own columns.
    ("ordered by a value the projection carries", "MATCH (a:A) WITH a, -a.k AS neg RETURN a.k ORDER BY neg",
     ["a.k"], [[2], [1]]),
    ("distinct rows laid out apart",
     "MATCH (a:A) OPTIONAL MATCH (a)-[:R]->(b) MATCH (c:C) RETURN DISTINCT c.name, b.name",
     ["c.name", "b.name"], [["c", None], ["c", "b2"]]),
    ("a relationship's properties", "MATCH ()-[r:R]->() RETURN r.w, r.nope", ["r.w", "r.nope"], [[5, None]]),
    ("a map's property", "WITH {name: 'm'} AS n RETURN n.name", ["n.name"], [["m"]]),
    ("a node's own fields and type", "MATCH (n:B) RETURN n.id, n.title, n.name, n.node_type, n.label, n.type",
     ["n.id", "n.title", "n.name", "n.node_type", "n.label", "n.type"], [[2, "b2", "b2", "B", "B", "B"]]),
    ("a variable found nothing", "OPTIONAL MATCH (z:Nope) RETURN z.name", ["z.name"], [[None]]),
    # The node keeps its binding under a new name while its old name is rebound to a value.
    ("a name rebound to a value", "MATCH (a:A) WITH a AS b, a.k AS a RETURN b.k, a ORDER BY a",
     ["b.k", "a"], [[1, 1], [2, 2]]),
]


@pytest.mark.parametrize("statement, columns, rows", [r[1:] for r in ROWS], ids=[r[0] for r in ROWS])
def test_a_projected_property_reads_its_own_row(statement, columns, rows):
    got = answer(GRAPH, statement)
    assert "error" not in got, got
    assert got["columns"] == columns
    assert got["rows"] == rows


# The first row binds `b` to a node and holds only `x` among its values; the second binds `b` to null, a value
# ahead of `x`. ORDER BY reads `x`, which the projection carries past its column, from each row's own place.
def test_a_carried_value_is_read_where_each_row_holds_it():
    got = answer(["CREATE (:A {k: 2})-[:R]->(:B {name: 'b'}), (:A {k: 1})"],
                 "MATCH (a:A) OPTIONAL MATCH (a)-[:R]->(b) UNWIND [a.k * 10] AS x RETURN a.k ORDER BY x")
    assert got.get("rows") == [[1], [2]], got


def test_a_property_of_a_node_deleted_before_the_projection_is_an_error():
    got = answer(GRAPH, "MATCH (n:C) DELETE n RETURN n.name")
    assert got.get("error", {}).get("message") == (
        "Cypher execution error: Cannot read property 'name' of a node deleted earlier in this statement"), got


# Past a few thousand rows the projection runs on the query pool, each worker reading rows by the same bound items.
def test_many_rows_read_their_own_properties():
    got = answer(["UNWIND range(1, 6000) AS i CREATE (:M {i: i, s: toString(i)})"],
                 "MATCH (n:M) RETURN n.i AS i, n.s AS s ORDER BY i")
    assert "error" not in got, got
    assert got["rows"] == [[i, str(i)] for i in range(1, 6001)]
