"""The variables and `v.prop` reads inside expressions (WHERE conditions, arithmetic, function arguments,
grouping keys) are bound once per operator and read where the rows hold them: the place of each variable is
learnt from a row and checked by name on every row. Rows of one set need not share a layout (an OPTIONAL MATCH
that found nothing binds one node fewer and holds a null value instead), a name may stand for a value in one row
and a node in another, and a node may be deleted under its binding: each row must still read its own answer."""
import pytest

from test_cypher_answers import answer

GRAPH = ["CREATE (:A {k: 1}), (:A {k: 2})-[:R {w: 5}]->(:B {name: 'b2'}), (:C {name: 'c'}), (:E)-[:S {w: 7}]->(:F)"]

# The first row binds `b` to a node and the second holds a null value under it instead: the second row's `c`
# sits one place earlier among its nodes, and its values hold `b` ahead of those bound after it. Each
# operator learns the places from the first row it reads, so the second row is the one a place trusted
# without its name would misread.
APART = "MATCH (a:A) WITH a ORDER BY a.k DESC OPTIONAL MATCH (a)-[:R]->(b) MATCH (c:C) "
# The same rows the other way round: the first row's `c` sits where the second row holds `b`.
FEWER_FIRST = "MATCH (a:A) WITH a ORDER BY a.k OPTIONAL MATCH (a)-[:R]->(b) MATCH (c:C) "
RELS_APART = "MATCH (a:A) WITH a ORDER BY a.k OPTIONAL MATCH (a)-[r:R]->() MATCH ()-[s:S]->() "

ROWS = [
    ("a condition over rows laid out apart",
     APART + "WITH a, b, c WHERE c.name = 'c' AND a.k + 0 > 0 RETURN a.k, b.name", [[2, "b2"], [1, None]]),
    ("a condition on the node that the first row binds", APART + "WITH a, b, c WHERE b.name IS NULL RETURN a.k",
     [[1]]),
    ("a condition read by a value bound after a null",
     APART + "UNWIND [a.k * 10] AS x WITH * WHERE x < 20 RETURN x", [[10]]),
    ("arithmetic and function arguments",
     APART + "RETURN a.k + 1 AS k, c.name + '!' AS c, coalesce(b.name, c.name) AS n, size(c.name) + a.k AS s",
     [[3, "c!", "b2", 3], [2, "c!", "c", 2]]),
    ("arithmetic and function arguments, the fewer bindings first",
     FEWER_FIRST + "RETURN c.name + '!' AS c, coalesce(b.name, c.name) AS n, size(c.name) + a.k AS s",
     [["c!", "c", 2], ["c!", "b2", 3]]),
    ("a variable among the values, bound after a null",
     APART + "UNWIND [a.k] AS x RETURN x * 10 AS t, [x, b.name] AS l", [[20, [2, "b2"]], [10, [1, None]]]),
    ("grouping keys and aggregate arguments",
     APART + "RETURN c.name + '' AS g, count(b.name) AS n, sum(a.k * 2) AS s", [["c", 1, 6]]),
    ("a grouping key per row", APART + "RETURN coalesce(b.name, 'none') AS g, sum(a.k) AS s ORDER BY g",
     [["b2", 2], ["none", 1]]),
    # A name holds a node in the first row set and a value after the WITH rebinds it.
    ("a name rebound from a node to a value", "MATCH (a:A) WITH a.k AS a WHERE a > 1 RETURN a + 1 AS n", [[3]]),
    ("a relationship's property in a condition", "MATCH (x)-[r:R]->(y) WHERE r.w + 0 = 5 RETURN y.name", [["b2"]]),
    ("a map's property in arithmetic", "UNWIND [{k: 1}, {k: 2}] AS m RETURN m.k * 3 AS t", [[3], [6]]),
    # ORDER BY keys: the second row's `c` sits where the first row's has no node and the second row's `b` sits
    # where the first row's `c` does, so a key read at the first row's place would sort the rows the other way.
    ("ORDER BY keys over rows laid out apart",
     FEWER_FIRST + "WITH a, b, c ORDER BY c.name DESC, a.k DESC RETURN a.k", [[2], [1]]),
    ("ORDER BY keys in arithmetic over rows laid out apart",
     FEWER_FIRST + "WITH a, b, c ORDER BY size(c.name) + a.k * 0, a.k DESC RETURN a.k", [[2], [1]]),
    ("a name rebound from a node to a value before ORDER BY",
     "MATCH (a:A) WITH a ORDER BY a.k WITH a.k AS a ORDER BY a DESC RETURN a", [[2], [1]]),
    ("UNWIND over rows laid out apart",
     FEWER_FIRST + "WITH a, b, c UNWIND [c.name, a.k] AS x RETURN a.k, x", [[1, "c"], [1, 1], [2, "c"], [2, 2]]),
    ("a value unwound after a null",
     APART + "UNWIND [a.k] AS x WITH x, b, c UNWIND [x, c.name] AS y RETURN y", [[2], ["c"], [1], ["c"]]),
    # Label tests read their variable's node where each row holds it.
    ("a label test over rows laid out apart", FEWER_FIRST + "WITH a, b, c WHERE c:C RETURN a.k", [[1], [2]]),
    ("a label test and its negation",
     FEWER_FIRST + "WITH a, b, c WHERE NOT c:B AND a:A RETURN a.k", [[1], [2]]),
    ("a label test on the node only one row binds", FEWER_FIRST + "WITH a, b, c WHERE b:B RETURN a.k", [[2]]),
    ("a label test on a name rebound to a value", "MATCH (a:A) WITH a.k AS a, a AS n WHERE n:A RETURN a", [[1], [2]]),
    # Functions that take a binding read their argument's node or relationship where each row holds it.
    ("a node taken by a function", FEWER_FIRST + "WITH a, b, c RETURN a.k, labels(c) AS l", [[1, ["C"]], [2, ["C"]]]),
    ("a node's value in a list", FEWER_FIRST + "WITH a, b, c RETURN a.k, [c][0].name AS n", [[1, "c"], [2, "c"]]),
    ("a node counted once", FEWER_FIRST + "WITH a, b, c RETURN count(DISTINCT c) AS n", [[1]]),
    ("a relationship taken by a function", RELS_APART + "RETURN a.k, type(s) AS t", [[1, "S"], [2, "S"]]),
    ("a relationship's end taken by a function",
     RELS_APART + "RETURN a.k, labels(endNode(s)) AS l", [[1, ["F"]], [2, ["F"]]]),
    # Relationship bindings laid out apart: the first row has no `r` (its OPTIONAL MATCH found nothing), so its
    # `s` sits where the second row holds `r`.
    ("a relationship's property over rows laid out apart",
     RELS_APART + "RETURN a.k, r.w + 0 AS r, s.w + 0 AS s", [[1, None, 7], [2, 5, 7]]),
    ("a relationship's property in a condition over rows laid out apart",
     RELS_APART + "WITH a, r, s WHERE s.w + 0 = 7 RETURN a.k, r.w", [[1, None], [2, 5]]),
    ("a relationship's property as an ORDER BY key",
     RELS_APART + "WITH a, r, s ORDER BY s.w + a.k DESC RETURN a.k", [[2], [1]]),
    # WITH passes each bare variable's binding on under its item's name: the second row's `c` sits where the
    # first row's `b` does, so a binding taken from the first row's place would pass `c` on as `b`.
    ("bindings passed on by WITH over rows laid out apart",
     APART + "WITH a, b, c RETURN a.k, b.name, c.name", [[2, "b2", "c"], [1, None, "c"]]),
    ("bindings passed on by WITH, the fewer bindings first",
     FEWER_FIRST + "WITH c, b, a RETURN a.k, b.name, c.name", [[1, None, "c"], [2, "b2", "c"]]),
    ("names swapped across WITH", FEWER_FIRST + "WITH c AS a, a AS c, b RETURN c.k, a.name, b.name",
     [[1, "c", None], [2, "c", "b2"]]),
    ("a name shadowed by a value across WITH", FEWER_FIRST + "WITH c AS b, b AS c, a WITH b, c.name AS c, a "
     "RETURN a.k, b.name, c", [[1, "c", None], [2, "c", "b2"]]),
    ("relationships passed on by WITH over rows laid out apart",
     RELS_APART + "WITH s, r, a RETURN a.k, r.w, s.w", [[1, None, 7], [2, 5, 7]]),
    ("bindings kept beside a WITH DISTINCT's condition",
     FEWER_FIRST + "WITH DISTINCT a.k AS k, c.name AS n WHERE c.name = 'c' AND a.k > 0 RETURN k, n",
     [[1, "c"], [2, "c"]]),
    # count() of a bound node needs no value; a row that holds the name as a null value counts nothing.
    ("a node counted where each row holds it", APART + "RETURN count(b) AS b, count(c) AS c", [[1, 2]]),
    ("a node counted after WITH", APART + "WITH a, b, c RETURN count(b) AS n, count(DISTINCT c) AS d", [[1, 1]]),
    # Grouping keys read from a node: the row without `b` holds a null, which must not group with `c`.
    ("a grouping key's node over rows laid out apart",
     APART + "RETURN b.name AS n, count(*) AS rows ORDER BY n", [["b2", 1], [None, 1]]),
    ("a grouping key read through a function of the node",
     APART + "RETURN labels(b) AS l, count(*) AS rows", [[["B"], 1], [None, 1]]),
    ("a grouped node beside the grouped value",
     FEWER_FIRST + "WITH b, c.name AS n, count(*) AS rows RETURN b.name AS b, n, rows ORDER BY b",
     [["b2", "c", 1], [None, "c", 1]]),
    # A MATCH over a name that one row holds as a null value matches nothing on that row.
    ("a pattern node over rows laid out apart", APART + "MATCH (b) RETURN a.k, b.name", [[2, "b2"]]),
    ("a pattern relationship over rows laid out apart",
     "MATCH (a:A) WITH a ORDER BY a.k DESC OPTIONAL MATCH (a)-[r:R]->() MATCH ()-[s:S]->() "
     "MATCH ()-[r]->() RETURN a.k, r.w", [[2, 5]]),
    # A relationship bound before a MATCH meets the same relationship in every match of that row: the first row
    # binds no `r`, so its `s` sits where the second row holds `r` (a path and a list of relationships likewise).
    ("a relationship bound before a MATCH over rows laid out apart",
     RELS_APART + "MATCH ()-[s]->(f) RETURN a.k, labels(f) AS l ORDER BY a.k", [[1, ["F"]], [2, ["F"]]]),
    ("a path bound before a MATCH over rows laid out apart",
     "MATCH (a:A) WITH a ORDER BY a.k OPTIONAL MATCH (a)-[r:R*1..1]->() MATCH ()-[s:S*1..1]->() "
     "MATCH ()-[s*1..1]->(f) RETURN a.k, labels(f) AS l ORDER BY a.k", [[1, ["F"]], [2, ["F"]]]),
    ("a list of relationships bound before a MATCH over rows laid out apart",
     "MATCH (a:A) WITH a ORDER BY a.k DESC OPTIONAL MATCH (a)-[r:R]->() MATCH ()-[t:S]->() UNWIND [[t]] AS s "
     "MATCH ()-[s*1..1]->(f) RETURN a.k, labels(f) AS l ORDER BY a.k", [[1, ["F"]], [2, ["F"]]]),
    # Only the first row of each node a DISTINCT reads is kept; the second row's `x` sits a place later.
    ("the nodes of a DISTINCT over rows laid out apart",
     FEWER_FIRST + "MATCH (x) WHERE (a.k = 1 AND x:C) OR (a.k = 2 AND NOT x:C) RETURN DISTINCT x.k AS k",
     [[None], [1], [2]]),
    # A map projection reads its node where each row holds it.
    ("a map projection over rows laid out apart",
     APART + "RETURN a.k, b {.name} AS b, c {.name, k: a.k} AS c",
     [[2, {"name": "b2"}, {"name": "c", "k": 2}], [1, None, {"name": "c", "k": 1}]]),
    ("a map projection, the fewer bindings first",
     FEWER_FIRST + "WITH a, b, c RETURN c {.name, b: b.name} AS c", [[{"name": "c", "b": None}],
                                                                      [{"name": "c", "b": "b2"}]]),
]


@pytest.mark.parametrize("statement, rows", [r[1:] for r in ROWS], ids=[r[0] for r in ROWS])
def test_a_bound_expression_reads_its_own_row(statement, rows):
    got = answer(GRAPH, statement)
    assert "error" not in got, got
    assert got["rows"] == rows


# A write clause writes through each row's own binding of its variable: the second row's `c` (or `s`) sits
# where the first row's has none and the second row's `b` (or `r`) sits where the first row's `c` (or `s`) does.
WRITES = [
    ("a property set", FEWER_FIRST + "SET c.x = a.k RETURN a.k, b.x, c.x ORDER BY a.k", [[1, None, 2], [2, None, 2]]),
    ("a map added", FEWER_FIRST + "SET c += {x: a.k} RETURN a.k, b.x, c.x ORDER BY a.k",
     [[1, None, 2], [2, None, 2]]),
    ("a label set", FEWER_FIRST + "SET c:M RETURN a.k, labels(b) AS b, labels(c) AS c ORDER BY a.k",
     [[1, None, ["C", "L", "M"]], [2, ["B", "L"], ["C", "L", "M"]]]),
    ("a property removed", FEWER_FIRST + "REMOVE c.name RETURN a.k, b.name, c.name ORDER BY a.k",
     [[1, None, None], [2, "b2", None]]),
    ("a label removed", FEWER_FIRST + "REMOVE c:L RETURN a.k, labels(b) AS b, labels(c) AS c ORDER BY a.k",
     [[1, None, ["C"]], [2, ["B", "L"], ["C"]]]),
    ("a node deleted", FEWER_FIRST + "DETACH DELETE c WITH count(*) AS rows MATCH (x) WHERE x:B OR x:C "
     "RETURN labels(x) AS l", [[["B", "L"]]]),
    ("a relationship deleted", RELS_APART + "DELETE s WITH count(*) AS rows MATCH ()-[x]->() RETURN type(x) AS t",
     [["R"]]),
    ("a relationship's property set", RELS_APART + "SET s.w = a.k RETURN a.k, r.w, s.w ORDER BY a.k",
     [[1, None, 2], [2, 5, 2]]),
]


@pytest.mark.parametrize("statement, rows", [w[1:] for w in WRITES], ids=[w[0] for w in WRITES])
def test_a_write_acts_on_its_own_rows_binding(statement, rows):
    got = answer(GRAPH + ["MATCH (n) WHERE n:B OR n:C SET n:L"], statement)
    assert "error" not in got, got
    assert got["rows"] == rows


TWO_RS = ["CREATE (:A)-[:R {w: 1}]->(:B), (:A)-[:R {w: 2}]->(:B)"]


@pytest.mark.parametrize("setup, statement, read", [
    (GRAPH, "MATCH (n:A) DETACH DELETE n WITH n WHERE n.k > 0 RETURN 1", "'k' of a node"),
    (GRAPH, "MATCH (n:A) DETACH DELETE n RETURN n.k + 1", "'k' of a node"),
    (TWO_RS, "MATCH ()-[r:R]->() DELETE r WITH r WHERE r.w > 0 RETURN 1", "'w' of a relationship"),
    (TWO_RS, "MATCH ()-[r:R]->() DELETE r RETURN r.w + 1", "'w' of a relationship"),
], ids=["in a condition", "in arithmetic", "a relationship's in a condition", "a relationship's in arithmetic"])
def test_a_property_of_a_deleted_element_inside_an_expression_is_an_error(setup, statement, read):
    got = answer(setup, statement)
    assert got.get("error", {}).get("message") == (
        f"Cypher execution error: Cannot read property {read} deleted earlier in this statement"), got


# Past a few thousand rows the projection runs on the query pool, each worker reading rows through one binding.
def test_many_rows_read_their_own_expressions():
    got = answer(["UNWIND range(1, 6000) AS i CREATE (:M {i: i, s: toString(i)})"],
                 "MATCH (n:M) WHERE n.i % 2 = 0 RETURN n.i + 1 AS i, n.s + '' AS s ORDER BY i")
    assert "error" not in got, got
    assert got["rows"] == [[i + 1, str(i)] for i in range(2, 6001, 2)]


def test_a_label_test_on_a_deleted_node_is_false():
    got = answer(GRAPH, "MATCH (n:A) DETACH DELETE n WITH n WHERE n:A RETURN count(*) AS n")
    assert got.get("rows") == [[0]], got
