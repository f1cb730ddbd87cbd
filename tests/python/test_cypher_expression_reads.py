"""A condition may read a name only inside a form that binds names of its own (a quantifier, a comprehension,
reduce, a subquery, a map projection, a CASE arm). The planner moves a condition to where every name it reads
is bound, so it must see those names there too, and must not take a form's own element for a name of the row;
the grouping check of an aggregating projection reads them the same way. Each statement is answered by the statement runner on a fresh graph; the rows are those the semantics give."""
import pytest

from test_cypher_answers import answer

# (:P {n: 1})-[:K]->(:P {n: 2})-[:K]->(:P {n: 3})
CHAIN = "CREATE (:P {n: 1})-[:K]->(:P {n: 2})-[:K]->(:P {n: 3})"

# The WITH binds k after the MATCH; its WHERE reads k only inside the form. Hoisted above the WITH, the
# condition would read k where it is not yet bound.
LATER_BOUND = "MATCH (a:P) WITH a, a.n AS k, a AS m WHERE {} RETURN a.n AS n ORDER BY n"

CONDITIONS = [
    ("any", "any(x IN [k] WHERE x > 1)", [[2], [3]]),
    ("all", "all(x IN [k, 3] WHERE x > 1)", [[2], [3]]),
    ("none", "none(x IN [k] WHERE x < 2)", [[2], [3]]),
    ("single", "single(x IN [k, 0] WHERE x > 1)", [[2], [3]]),
    ("comprehension filter", "size([x IN [1, 2, 3] WHERE x < k]) = 1", [[2]]),
    ("comprehension projection", "[x IN [1] | x + k][0] > 2", [[2], [3]]),
    ("reduce body", "reduce(s = 0, x IN [1, 2] | s + k) = 4", [[2]]),
    ("reduce start", "reduce(s = k, x IN [] | s) = 3", [[3]]),
    ("searched CASE condition", "CASE WHEN k > 2 THEN true ELSE false END", [[3]]),
    ("map projection item", "a {.n, m: k * 10}.m = 20", [[2]]),
    ("map projection of a later name", "m {.n}.n = 1", [[1]]),
    ("condition inside a function", "coalesce(k > 2, false)", [[3]]),
    ("pattern comprehension", "size([(a)-[:K]->(b) WHERE b.n = k + 1 | b]) = 1", [[1], [2]]),
    ("COUNT subquery", "COUNT { (a)-[:K]->(b) WHERE b.n = k + 1 } = 1", [[1], [2]]),
    ("EXISTS property map", "EXISTS { (a)-[:K]->(:P {n: k + 1}) }", [[1], [2]]),
    ("EXISTS condition", "EXISTS { MATCH (a)-[:K]->(b) WHERE b.n - 1 = k }", [[1], [2]]),
]


@pytest.mark.parametrize("condition, rows", [c[1:] for c in CONDITIONS], ids=[c[0] for c in CONDITIONS])
def test_a_name_read_inside_a_form_is_bound_where_the_condition_runs(condition, rows):
    got = answer([CHAIN], LATER_BOUND.format(condition))
    assert "error" not in got, got
    assert got["rows"] == rows


# The form's own element shadows a name of the row: the condition reads the element, never the row's value.
SHADOWED = [
    ("quantifier element", "MATCH (a:P) WITH a, a.n AS k WHERE any(a IN [5] WHERE a > 4) RETURN k ORDER BY k",
     [[1], [2], [3]]),
    ("comprehension element",
     "MATCH (a:P) WITH a, a.n AS k WHERE [k IN [7] | k][0] = 7 AND a.n > 1 RETURN k ORDER BY k", [[2], [3]]),
    ("reduce accumulator and element",
     "MATCH (a:P) WITH a, a.n AS k WHERE reduce(k = 0, a IN [1, 2] | k + a) = 3 RETURN k ORDER BY k",
     [[1], [2], [3]]),
]


@pytest.mark.parametrize("statement, rows", [c[1:] for c in SHADOWED], ids=[c[0] for c in SHADOWED])
def test_a_forms_own_element_is_not_the_rows_name(statement, rows):
    got = answer([CHAIN], statement)
    assert "error" not in got, got
    assert got["rows"] == rows


# A WITH carries past its projection the names its ORDER BY or WHERE still reads: the one read inside a
# form must be carried too.
CARRIED = [
    ("order by a reduce", "UNWIND [3, 1, 2] AS a WITH a AS b ORDER BY reduce(s = 0, x IN [a] | s - x) RETURN b",
     [[3], [2], [1]]),
    ("order by a comprehension", "UNWIND [3, 1, 2] AS a WITH a AS b ORDER BY [x IN [a] | -x][0] RETURN b",
     [[3], [2], [1]]),
    ("order by a searched CASE", "UNWIND [3, 1, 2] AS a WITH a AS b ORDER BY CASE WHEN a > 2 THEN 0 WHEN a > 1 THEN 1 "
     "ELSE 2 END RETURN b", [[3], [2], [1]]),
]


@pytest.mark.parametrize("statement, rows", [c[1:] for c in CARRIED], ids=[c[0] for c in CARRIED])
def test_a_name_read_inside_a_form_is_carried_past_the_with(statement, rows):
    got = answer([], statement)
    assert "error" not in got, got
    assert got["rows"] == rows


# The shortest walk that a condition on the path turns down is not the answer: the search must go on to a
# longer one, and it does so only when it sees that the condition reads the path.
# (:S)-[:R]->(:M)-[:R]->(:T) and a longer way (:S)-[:R]->(:X)-[:R]->(:Y)-[:R]->(:T).
TWO_WAYS = ("CREATE (s:S)-[:R]->(:M)-[:R]->(t:T), (s)-[:R]->(:X)-[:R]->(:Y)-[:R]->(t)")
PATH_CONDITIONS = [
    ("searched CASE", "CASE WHEN length(p) > 2 THEN true ELSE false END"),
    ("condition inside a function", "coalesce(length(p) > 2, false)"),
    ("comprehension", "size([x IN nodes(p) WHERE x:X]) = 1"),
    ("reduce over the relationships", "reduce(s = 0, x IN r | s + 1) > 2"),
]


@pytest.mark.parametrize("condition", [c[1] for c in PATH_CONDITIONS], ids=[c[0] for c in PATH_CONDITIONS])
def test_a_shortest_path_condition_read_in_any_form_reaches_the_search(condition):
    got = answer([TWO_WAYS], f"MATCH p = shortestPath((:S)-[r:R*]->(:T)) WHERE {condition} RETURN length(p) AS n")
    assert "error" not in got, got
    assert got["rows"] == [[3]]


# A subquery's pattern may name a variable of the row or one of its own: only the row's counts as a read.
SUBQUERY_NAMES = [
    ("own name in a LIMIT", "MATCH (a:P) RETURN a.n AS n ORDER BY n LIMIT COUNT { (x:P) WHERE x.n > 1 }",
     [[1], [2]]),
    ("own name after an aggregating RETURN",
     "MATCH (a:P) RETURN a.n % 2 AS k, count(*) AS m ORDER BY COUNT { (x:P) WHERE x.n > k } DESC", [[0, 1], [1, 2]]),
    ("own name after DISTINCT", "MATCH (a:P) RETURN DISTINCT a.n % 2 AS k ORDER BY COUNT { (x:P) WHERE x.n > k }",
     [[1], [0]]),
    ("own name of a ranked key",
     "MATCH (a:P) RETURN a.n AS n, size([(a)-->(b) | b]) AS c ORDER BY c DESC, n LIMIT 2", [[1, 1], [2, 1]]),
]


@pytest.mark.parametrize("statement, rows", [c[1:] for c in SUBQUERY_NAMES], ids=[c[0] for c in SUBQUERY_NAMES])
def test_a_subquerys_own_name_is_not_a_read_of_the_row(statement, rows):
    got = answer([CHAIN], statement)
    assert "error" not in got, got
    assert got["rows"] == rows


def test_a_row_count_that_reads_the_row_through_a_subquery_is_refused():
    got = answer([CHAIN], "MATCH (a:P) RETURN a LIMIT COUNT { (a)-->() }")
    assert got["error"]["message"] == (
        "Cypher execution error: LIMIT requires an expression that reads no variable, such as a literal or a "
        "parameter; 'COUNT { (a)-[]->() }' reads 'a'")


# A nested body that reads what it imports only inside a form is still run for each row, never once for all.
IMPORT_READS = [
    ("quantifier", "any(x IN [a.n] WHERE x < b.n)"),
    ("reduce", "b.n > reduce(s = 0, x IN [a.n] | s + x)"),
    ("searched CASE", "CASE WHEN b.n > a.n THEN true ELSE false END"),
]


@pytest.mark.parametrize("condition", [c[1] for c in IMPORT_READS], ids=[c[0] for c in IMPORT_READS])
def test_a_nested_body_reading_its_import_in_a_form_runs_per_row(condition):
    got = answer([CHAIN], "MATCH (a:P) CALL (a) { MATCH (b:P) WHERE " + condition +
                 " RETURN count(b) AS c } RETURN a.n AS n, c ORDER BY n")
    assert "error" not in got, got
    assert got["rows"] == [[1, 2], [2, 1], [3, 0]]


# Beside an aggregate, a value read inside a condition or a comprehension has one value per group only when
# it is a grouping key: otherwise the item would take it from an arbitrary row of the group.
UNGROUPED = [
    ("searched CASE", "count(*) + CASE WHEN a.n > 1 THEN 10 ELSE 0 END", "a.n"),
    ("comprehension", "count(*) + size([x IN [a.n] WHERE x > 1])", "a.n"),
    ("quantifier", "count(*) + CASE WHEN any(x IN [a] WHERE x.n > 1) THEN 1 ELSE 0 END", "a"),
    ("reduce", "count(*) + reduce(s = 0, x IN [1] | s + a.n)", "a.n"),
]


@pytest.mark.parametrize("item, part", [c[1:] for c in UNGROUPED], ids=[c[0] for c in UNGROUPED])
def test_an_ungrouped_value_read_in_a_form_beside_an_aggregate_is_refused(item, part):
    got = answer([CHAIN], f"MATCH (a:P) RETURN a.n % 2 AS k, {item} AS m")
    assert got["error"]["message"] == (
        f"Cypher execution error: Cannot mix an aggregate with '{part}' in '{item}': '{part}' is not a grouping key "
        "of this projection, so it has no single value per group. Project it as an item of its own or aggregate it")


GROUPED = [
    ("key read in a CASE condition", "a.n AS k, count(*) + CASE WHEN a.n > 1 THEN 10 ELSE 0 END AS m",
     [[1, 1], [2, 11], [3, 11]]),
    ("comprehension over its own element", "a.n % 2 AS k, count(*) + size([a IN [5, 6] WHERE a > 5]) AS m",
     [[0, 2], [1, 3]]),
    ("comprehension over an aggregate", "a.n % 2 AS k, [x IN collect(a.n) WHERE x > 1] AS m", [[0, [2]], [1, [3]]]),
]


@pytest.mark.parametrize("items, rows", [c[1:] for c in GROUPED], ids=[c[0] for c in GROUPED])
def test_a_grouped_or_own_value_read_in_a_form_beside_an_aggregate_is_kept(items, rows):
    got = answer([CHAIN], f"MATCH (a:P) RETURN {items} ORDER BY k")
    assert "error" not in got, got
    assert got["rows"] == rows
