"""Statements whose answer openCypher fixes, run through the statement runner on a fresh graph: each row is a
setup, a statement, and the columns and rows it must give, or the start of the error it must raise instead."""
import json
import subprocess

import pytest

from conftest import BUILD_DIR

RUNNER = BUILD_DIR / "engine" / "cypher_statement_runner"


def answers(statements):
    """The runner's answers to the statements, run in order on one fresh graph."""
    if not RUNNER.exists():
        pytest.fail(f"{RUNNER} is missing: build first")
    done = subprocess.run([str(RUNNER)], input="\n;\n".join(statements) + "\n", capture_output=True, text=True,
                          check=True)
    out = [json.loads(line) for line in done.stdout.splitlines()]
    assert len(out) == len(statements)
    return out


def answer(setup, statement):
    """The answer to `statement` after the setup statements, which must all succeed."""
    *before, last = answers(setup + [statement])
    for a in before:
        assert "error" not in a, a
    return last


# (1)-[:K]->(2)-[:K]->(3) and (1)-[:L]->(3).
TWO_K_ONE_L = "CREATE (a:P {n: 1})-[:K]->(b:P {n: 2})-[:K]->(c:P {n: 3}), (a)-[:L]->(c)"

ROWS = [
    # Unaliased expressions keep a column each, with the value of their own expression.
    ("boolean operators", [], "RETURN NOT false, NOT true",
     ["NOT false", "NOT true"], [[True, False]]),
    ("membership", [], "RETURN 1 IN [1], 2 IN [1]", ["1 IN [1]", "2 IN [1]"], [[True, False]]),
    ("conjunctions", [], "RETURN true AND false, true OR false, true XOR true",
     ["true AND false", "true OR false", "true XOR true"], [[False, True, False]]),
    ("null tests", [], "WITH null AS a, 1 AS b RETURN a IS NULL, b IS NULL",
     ["a IS NULL", "b IS NULL"], [[True, False]]),
    ("case expressions", [], "RETURN CASE WHEN true THEN 1 END, CASE WHEN false THEN 1 ELSE 2 END",
     ["CASE WHEN true THEN 1 END", "CASE WHEN false THEN 1 ELSE 2 END"], [[1, 2]]),
    ("quantifiers", [], "RETURN any(x IN [1] WHERE x = 1), any(x IN [1] WHERE x = 2)",
     ["any(x IN [1] WHERE x = 1)", "any(x IN [1] WHERE x = 2)"], [[True, False]]),
    # NaN is unequal to everything, itself included, and unordered against numbers.
    ("NaN equality", [], "WITH toFloat('NaN') AS nan RETURN nan = 1, nan <> 1, nan = nan, nan <> nan",
     ["nan = 1", "nan <> 1", "nan = nan", "nan <> nan"], [[False, True, False, True]]),
    ("NaN order", [], "WITH toFloat('NaN') AS nan RETURN nan < 1, nan >= 1",
     ["nan < 1", "nan >= 1"], [[False, False]]),
    # A slice with a null bound is null.
    ("slice with a null bound", [], "RETURN [1, 2, 3][null..2] AS a, [1, 2, 3][1..null] AS b",
     ["a", "b"], [[None, None]]),
    # A written map, and a text written as a map, have properties to read.
    ("property of a written map", [], "WITH {num: 1} AS m, ' {num: 2}' AS t RETURN m.num, t.num",
     ["m.num", "t.num"], [[1, 2]]),
    # A relationship bound by an earlier MATCH is the only one a later pattern may take.
    ("bound relationship in a later match",
     ["CREATE (a:A)-[:T {n: 1}]->(b:B), (a)-[:T {n: 2}]->(b)"],
     "MATCH ()-[r:T]->() MATCH (x)-[r]->(y) RETURN r.n AS n ORDER BY n", ["n"], [[1], [2]]),
    # A relationship's type is its label.
    ("label test on a relationship", ["CREATE ()-[:T1]->(), ()-[:T2]->()"],
     "MATCH ()-[r]->() RETURN type(r) AS t, r:T2 AS is_t2 ORDER BY t", ["t", "is_t2"], [["T1", False], ["T2", True]]),
    # Bound variables used again as what they are.
    ("bound node as the end of a created relationship", ["CREATE (:A {n: 1})"],
     "MATCH (a:A) CREATE (a)-[:R]->(b:B) RETURN a.n AS n", ["n"], [[1]]),
    ("node passed on by WITH", ["CREATE (:A)-[:T]->(:B {n: 2})"],
     "MATCH (a:A) WITH a AS x MATCH (x)-->(m) RETURN m.n AS n", ["n"], [[2]]),
    ("chained comparison", [], "UNWIND [1, 2, 3] AS x WITH x WHERE 1 < x <= 3 RETURN x",
     ["x"], [[2], [3]]),
    # A comparison with false written by hand compares values of any kind; only a condition needs a boolean.
    ("text unequal to false", [], "RETURN 'a' <> false AS v", ["v"], [[True]]),
    ("integer unequal to false", [], "RETURN 1 <> false AS v", ["v"], [[True]]),
    ("null unequal to false", [], "RETURN null <> false AS v", ["v"], [[None]]),
    ("comparison with false as a condition", ["CREATE ({v: 'x'}), ({v: false}), ({v: true})"],
     "MATCH (n) WHERE n.v <> false RETURN n.v AS v ORDER BY toString(v)", ["v"], [[True], ["x"]]),
    # IN and the text predicates bind tighter than comparisons and take a whole operand, subscripts and sums
    # included.
    ("membership in a subscripted list", [], "RETURN 3 IN [[1, 2, 3]][0] AS a", ["a"], [[True]]),
    ("membership in a sum of lists", [], "RETURN [1] + 2 IN [3] + 4 AS a, [1] + [2] IN [[1, 2]] + [3] AS b",
     ["a", "b"], [[False, True]]),
    ("membership before comparison", [], "RETURN false = true IN [true, false] AS a, (false = true) IN [true] AS b",
     ["a", "b"], [[False, False]]),
    # A float may be written without integer digits, with an exponent.
    ("float without integer digits", [], "RETURN .1e9 AS a, -.1e-5 AS b, .5 AS c", ["a", "b", "c"],
     [[100000000.0, -0.000001, 0.5]]),
    # Keywords name properties, map keys and labels where nothing else can stand.
    ("keyword as a map key and property", [], "WITH {exists: 42, end: 1} AS m RETURN m.exists AS a, m.end AS b",
     ["a", "b"], [[42, 1]]),
    ("keyword as a label", ["CREATE (:End {n: 1})"], "MATCH (e:End) RETURN e.n AS n", ["n"], [[1]]),
    # Arrows at both ends match either direction; `*..` is one hop or more.
    ("both arrows", ["CREATE (:A)-[:T]->(:B)"], "MATCH (a:A)<-->(b) RETURN b:B AS l", ["l"], [[True]]),
    ("unbounded hop range", ["CREATE (:A)-[:T]->()-[:T]->(:C)"], "MATCH (:A)-[*..]->(c:C) RETURN count(c) AS n",
     ["n"], [[1]]),
    # SET may name its target variable in brackets.
    ("bracketed SET target", ["CREATE (:A)", "MATCH (n:A) SET (n).name = 'neo'"], "MATCH (n:A) RETURN n.name AS name",
     ["name"], [["neo"]]),
    # DELETE takes an expression that gives what to delete.
    ("delete a list element", ["CREATE (:A), (:A)", "MATCH (a:A) WITH collect(a) AS nodes DELETE nodes[0]"],
     "MATCH (a:A) RETURN count(a) AS n", ["n"], [[1]]),
    ("properties of a written map or null", [], "RETURN properties({a: 1}) AS m, properties(null) AS n", ["m", "n"],
     [[{"a": 1}, None]]),
    # A count that reads no variable may be computed, and minus zero is zero.
    ("computed skip and limit", [], "UNWIND [1, 2, 3] AS x RETURN x SKIP -0 LIMIT toInteger(1.9)", ["x"], [[1]]),
    # Beside an aggregate stand grouping keys, expressions of them and properties of a grouped variable.
    ("aggregate beside its grouping key", ["CREATE (:A {x: 1, y: 5}), (:A {x: 1, y: 7}), (:A {x: 2, y: 9})"],
     "MATCH (a:A) RETURN a.x AS x, max(a.y) - a.x AS d, a.x * 10 + count(*) AS c ORDER BY x", ["x", "d", "c"],
     [[1, 6, 12], [2, 7, 21]]),
    ("aggregate beside a grouped variable's property", ["CREATE (:A {x: 1})-[:T]->(:B), (:A {x: 2})"],
     "MATCH (a:A) OPTIONAL MATCH (a)-->(b) WITH a, count(b) + a.x AS n RETURN n ORDER BY n", ["n"], [[2], [2]]),
    ("aggregate inside a scalar function", ["CREATE (:A {x: 1}), (:A {x: 3})"],
     "MATCH (a:A) RETURN size(collect(a.x)) + 1 AS n, abs(sum(a.x) - 10) AS m", ["n", "m"], [[3, 6]]),
    # A relationship that reaches a later MATCH as a value, not as a binding, is still the one relationship
    # the pattern may take; a list of them is the one walk a variable-length pattern may take.
    ("relationship through an aggregating WITH", [TWO_K_ONE_L],
     "MATCH (:P)-[r:K]->() WITH r AS r2, count(*) AS c MATCH (x)-[r2]->(y) RETURN x.n AS x, y.n AS y ORDER BY x",
     ["x", "y"], [[1, 2], [2, 3]]),
    ("relationship collected and unwound", [TWO_K_ONE_L],
     "MATCH (:P)-[r:K]->() WITH collect(r) AS rs UNWIND rs AS r2 MATCH (x)-[r2]->(y) "
     "RETURN x.n AS x, y.n AS y ORDER BY x", ["x", "y"], [[1, 2], [2, 3]]),
    ("relationship list as a variable-length pattern", [TWO_K_ONE_L],
     "MATCH ()-[r1:K]->()-[r2:K]->() WITH [r1, r2] AS rs MATCH (x)-[rs*]->(y) RETURN x.n AS x, y.n AS y",
     ["x", "y"], [[1, 3]]),
    # Truncation keeps the fraction down to its unit also when an override sets a finer field.
    ("truncate to the millisecond with a nanosecond override", [],
     "RETURN toString(datetime.truncate('millisecond', datetime({year: 1984, month: 10, day: 11, hour: 12, "
     "minute: 31, second: 14, nanosecond: 645876123, timezone: '+01:00'}), {nanosecond: 2})) AS t",
     ["t"], [["1984-10-11T12:31:14.645000002+01:00"]]),
    ("truncate to the microsecond with a nanosecond override", [],
     "RETURN toString(localtime.truncate('microsecond', localtime({hour: 12, minute: 31, second: 14, "
     "nanosecond: 645876123}), {nanosecond: 2})) AS t", ["t"], [["12:31:14.645876002"]]),
    # A time with an offset given to a datetime in a named zone keeps its instant, as it does in a fixed offset.
    ("time carried to a named zone", [],
     "RETURN toString(datetime({year: 1984, month: 10, day: 11, time: time({hour: 12, minute: 31, second: 14, "
     "microsecond: 645876, timezone: '+01:00'}), second: 42, timezone: 'Pacific/Honolulu'})) AS t",
     ["t"], [["1984-10-11T01:31:42.645876-10:00[Pacific/Honolulu]"]]),
    # Text holding a list literal is that list to every operation that takes a list (IN, a subscript, head,
    # UNWIND), written in place or stored; to size and + it is the text it is.
    ("list text written in place", [],
     """RETURN 'a' IN '["a", "b"]' AS i, '["a", "b"]'[1] AS s, head('["a", "b"]') AS h""",
     ["i", "s", "h"], [[True, "b", "a"]]),
    ("list text unwound", [], """UNWIND '["a", "b"]' AS x RETURN x""", ["x"], [["a"], ["b"]]),
    ("list text unwound into CREATE", ["""UNWIND '["a", "b"]' AS x CREATE (:U {v: x})"""],
     "MATCH (u:U) RETURN u.v ORDER BY u.v", ["u.v"], [["a"], ["b"]]),
    ("stored list text", ["""CREATE (:T {tags: '["a","b"]'})"""],
     "MATCH (t:T) UNWIND t.tags AS x RETURN x, 'a' IN t.tags AS i, t.tags[1] AS s, head(t.tags) AS h, "
     "size(t.tags) AS n, t.tags + 'c' AS c",
     ["x", "i", "s", "h", "n", "c"], [["a", True, "b", "a", 9, '["a","b"]c'], ["b", True, "b", "a", 9, '["a","b"]c']]),
]


@pytest.mark.parametrize("setup, statement, columns, rows", [r[1:] for r in ROWS], ids=[r[0] for r in ROWS])
def test_the_answer(setup, statement, columns, rows):
    got = answer(setup, statement)
    assert "error" not in got, got
    assert got["columns"] == columns
    assert got["rows"] == rows


# A node that an expression of a WITH gives is the graph's node to a later MATCH, as a carried variable is:
# picked by an aggregate, taken from a list by a subscript or chosen by a CASE.
@pytest.mark.parametrize("made", ["min(a)", "max(a)", "collect(a)[0]", "CASE WHEN a.x = 1 THEN a END"])
def test_a_node_made_by_an_expression_matches_again(made):
    got = answer(["CREATE (:A {x: 1})-[:T]->(:B)"], f"MATCH (a:A) WITH {made} AS first MATCH (first)-->(b) RETURN b.x")
    assert got.get("rows") == [[None]], got


# The value of a node the statement deleted names no node of the graph, even when a node made after it took
# its slot, so a later MATCH of it finds nothing.
@pytest.mark.parametrize("between", ["", "CREATE (:A)"], ids=["slot left empty", "slot taken by a new node"])
def test_a_deleted_node_value_matches_nothing(between):
    got = answer(["CREATE (:A)"], "MATCH (a:A) WITH collect(a) AS l DETACH DELETE l[0] " + between +
                 " WITH l[0] AS first MATCH (first) RETURN count(*) AS c")
    assert got.get("rows") == [[0]], got


ERRORS = [
    # A property of a scalar is a type error, not the scalar.
    ("property of an integer", [], "WITH 123 AS x RETURN x.num",
     "Cypher execution error: Type mismatch: cannot read property 'num' from Int64(123)"),
    ("property of a text", [], "WITH 'string' AS x RETURN x.num",
     "Cypher execution error: Type mismatch: cannot read property 'num' from String("),
    # The operands of boolean operators and conditions must be booleans or null.
    ("integer in AND", [], "RETURN 123 AND true",
     "Cypher execution error: Type mismatch: expected Boolean but was Int64"),
    ("list in XOR", [], "RETURN [] XOR false", "Cypher execution error: Type mismatch: expected Boolean but was List"),
    ("text in NOT", [], "RETURN NOT 'x'", "Cypher execution error: Type mismatch: expected Boolean but was String"),
    ("integer as a condition", ["CREATE ()"], "MATCH (n) WHERE 1 RETURN n",
     "Cypher execution error: Type mismatch: expected Boolean but was Int64"),
    # Converting a structure to a number is an error, not null.
    ("toInteger of a list", [], "RETURN toInteger([])",
     "Cypher execution error: toInteger() expects a number, a boolean or a string, got List"),
    ("toFloat of a map", [], "RETURN toFloat({a: 1})",
     "Cypher execution error: toFloat() expects a number, a boolean or a string, got Map"),
    # Writes may only read variables that are bound.
    ("undefined variable in CREATE", [], "CREATE ({name: missing})", "Undefined variable 'missing'"),
    ("undefined variable in SET", ["CREATE (:A {name: 'x'})"], "MATCH (a:A) SET a.name = missing",
     "Undefined variable 'missing'"),
    ("undefined target of SET", ["CREATE (:A)"], "MATCH (a:A) SET b.name = 1", "Undefined variable 'b'"),
    ("undefined variable in DELETE", ["CREATE (:A)"], "MATCH (a:A) DELETE b", "Undefined variable 'b'"),
    ("undefined variable in MERGE", [], "MERGE (n {v: missing})", "Undefined variable 'missing'"),
    # A pattern may name a bound variable only as what it is bound to, also when no row reaches it.
    ("relationship matched as a node", ["CREATE ()-[:T]->()"], "MATCH ()-[r]->() MATCH (r) RETURN r",
     "Type mismatch: variable 'r' is bound to a relationship and cannot be used as a node in a pattern"),
    ("node matched as a relationship", [], "MATCH (r) MATCH ()-[r]->() RETURN r",
     "Type mismatch: variable 'r' is bound to a node and cannot be used as a relationship in a pattern"),
    ("list matched as a node", [], "MATCH (n) WITH [n] AS users MATCH (users)-->(m) RETURN m",
     "Type mismatch: variable 'users' is bound to a value that is no node or relationship"),
    ("bound node created again", [], "MATCH (a) CREATE (a {name: 'foo'}) RETURN a",
     "Can't create node 'a' with labels or properties here. The variable is already declared in this context"),
    ("bound node created alone", [], "MATCH (a) CREATE (a)", "Can't create node 'a' with labels or properties here"),
    ("node created twice in one statement", [], "CREATE (n:Foo)-[:T1]->(), (n:Bar)-[:T2]->()",
     "Can't create node 'n' with labels or properties here"),
    ("bound relationship merged again", [], "MATCH (a)-[r]->(b) MERGE (a)-[r:T]->(b)",
     "Can't create relationship 'r': the variable is already declared in this context"),
    # A constant operand of a boolean operator is refused even where the other operand decides.
    ("integer after false AND", [], "RETURN false AND 123", "Type mismatch: expected Boolean but was Int64"),
    ("map after true OR", [], "RETURN true OR {}", "Type mismatch: expected Boolean but was Map"),
    # A pattern used as an expression may only name bound variables.
    ("new variable in a pattern predicate", [], "MATCH (n) WHERE (n)-[r]->() RETURN n",
     "Undefined variable 'r': a pattern used as an expression cannot introduce variables"),
    # A path name is no node of the same clause.
    ("path named as a node", [], "MATCH r = ()-->(), (r) RETURN r",
     "Type mismatch: variable 'r' is bound to a path and cannot be used as a node in a pattern"),
    # UNION and UNION ALL cannot be chained together.
    ("union mixed with union all", [], "RETURN 1 AS a UNION RETURN 2 AS a UNION ALL RETURN 3 AS a",
     "Invalid combination of UNION and UNION ALL"),
    # An empty property map still writes on the bound node, so it is refused like a non-empty one.
    ("bound node created again with an empty map", [], "CREATE (n:Foo) CREATE (n {})-[:OWNS]->(:Dog)",
     "Can't create node 'n' with labels or properties here. The variable is already declared in this context"),
    # A count or a collected list is no node, whether or not a row reaches the pattern.
    ("count matched as a node", ["CREATE (:A)"], "MATCH (a) WITH a, count(*) AS c MATCH (c) RETURN c",
     "Type mismatch: variable 'c' is bound to a value that is no node or relationship and cannot be used as a node"),
    ("collected list matched as a node", [], "MATCH (a) WITH collect(a) AS l MATCH (l)-->() RETURN l",
     "Type mismatch: variable 'l' is bound to a value that is no node or relationship and cannot be used as a node"),
    # SKIP and LIMIT are fixed before any row is read.
    ("skip that reads a variable", ["CREATE ({count: 1})"], "MATCH (n) RETURN n SKIP n.count",
     "SKIP requires an expression that reads no variable, such as a literal or a parameter; 'n.count' reads 'n'"),
    ("negative limit", [], "RETURN 1 AS x LIMIT -1", "LIMIT requires a non-negative integer"),
    # An aggregate mixed with a value that varies within a group has no single answer per group.
    ("aggregate beside a property that is no grouping key", ["CREATE (:A {x: 1, y: 2}), (:A {x: 1, y: 3})"],
     "MATCH (a:A) RETURN a.x, count(*) + a.y",
     "Cannot mix an aggregate with 'a.y' in 'count(*) + a.y': 'a.y' is not a grouping key of this projection"),
    ("aggregate beside a variable that is no grouping key", [],
     "MATCH (a)-->(b) WITH a, b.x + count(*) AS n RETURN n",
     "Cannot mix an aggregate with 'b.x' in 'b.x + count(*)'"),
    ("aggregate with no grouping key at all", [], "MATCH (a) RETURN a.x + count(*) AS n",
     "Cannot mix an aggregate with 'a.x' in 'a.x + count(*)'"),
]


@pytest.mark.parametrize("setup, statement, error", [r[1:] for r in ERRORS], ids=[r[0] for r in ERRORS])
def test_the_error(setup, statement, error):
    got = answer(setup, statement)
    assert "error" in got, got
    assert error in got["error"]["message"]


# An aggregate has a group to fold only where it stands in a projection: nested in another aggregate, inside a
# list comprehension, or over a value that changes at each reading, it is refused before any row is read.
# So is membership in a scalar written in place, and a call of a function that does not exist, wherever it
# stands and whether or not a row reaches it.
MISPLACED_AGGREGATES = [
    ("aggregate of an aggregate", "RETURN count(count(*))", "SemanticError",
     "Aggregate function 'count' cannot be used inside another aggregate"),
    ("aggregate in a comprehension's mapping", "RETURN [x IN [1, 2] | count(x)]", "SemanticError",
     "Aggregate function 'count' cannot be used inside a list comprehension"),
    ("aggregate in a comprehension's filter", "UNWIND [1] AS y RETURN [x IN [1] WHERE sum(y) > 0] AS l",
     "SemanticError", "Aggregate function 'sum' cannot be used inside a list comprehension"),
    ("random value inside an aggregate", "RETURN count(rand())", "SemanticError",
     "rand() cannot be used inside an aggregate"),
    # Not an aggregate, but as plainly void before any row: membership in a scalar written in place.
    ("membership in a written integer", "RETURN 1 IN 123", "SemanticError", "IN expects a list, got Int64"),
    ("membership in a written boolean", "RETURN 1 IN true", "SemanticError", "IN expects a list, got Boolean"),
    ("membership in written text that holds no list", "RETURN 1 IN 'abc'", "SemanticError",
     "IN expects a list, got String"),
    ("unknown function over no rows", "MATCH (a) RETURN foo(a)", "SemanticError", "Unknown function: foo"),
    ("unknown function in a filter that keeps nothing", "MATCH (a) WHERE false AND Frob(a) > 1 RETURN a",
     "SemanticError", "Unknown function: frob"),
    ("unknown function in a later union part", "RETURN 1 AS x UNION MATCH (a) RETURN nope(a) AS x",
     "SemanticError", "Unknown function: nope"),
    ("unknown function in a subquery", "CALL { MATCH (a) RETURN nope(a.x) AS y } RETURN y", "SemanticError",
     "Unknown function: nope"),
    # An aggregating WITH keeps only its columns: its WHERE has no other name to read.
    ("filter after an aggregating WITH", "MATCH (a) WITH count(*) AS c WHERE a.x > 1 RETURN c", "SemanticError",
     "Undefined variable 'a'"),
    ("filter after a grouping WITH", "MATCH (a) WITH a.x AS x, count(*) AS c WHERE a.y > 1 RETURN x, c",
     "SemanticError", "Undefined variable 'a'"),
    # A property of a value written in place that has none.
    ("property of a written integer", "WITH 123 AS nonMap RETURN nonMap.num", "TypeError",
     "Type mismatch: cannot read property 'num' from Int64(123)"),
    ("property of a written list passed on", "WITH [123, true] AS l WITH l AS nonMap RETURN nonMap.num", "TypeError",
     "cannot read property 'num' from List([Int64(123), Boolean(true)])"),
    ("property of a written text in a filter", "WITH 'string' AS nonMap WHERE nonMap.num = 1 RETURN nonMap",
     "TypeError", "cannot read property 'num' from String(\"string\")"),
]


@pytest.mark.parametrize("statement, error_class, error", [r[1:] for r in MISPLACED_AGGREGATES],
                         ids=[r[0] for r in MISPLACED_AGGREGATES])
def test_a_void_expression_is_refused_before_a_row_is_read(statement, error_class, error):
    explained, ran = answers(["EXPLAIN " + statement, statement])
    for got in (explained, ran):
        assert "error" in got, got
        assert got["error"]["class"] == error_class, got
        assert error in got["error"]["message"], got


# A percentile outside [0, 1] is a value of the right kind out of its range: an argument error.
@pytest.mark.parametrize("function", ["percentileCont", "percentileDisc"])
@pytest.mark.parametrize("p", ["-0.1", "1.5"])
def test_a_percentile_outside_zero_to_one_is_an_argument_error(function, p):
    got = answer([], f"UNWIND [1, 2, 3] AS x RETURN {function}(x, {p}) AS v")
    assert "error" in got, got
    assert got["error"]["class"] == "ArgumentError", got
    assert got["error"]["message"].endswith(": p must be between 0 and 1"), got


# A node or relationship the statement deleted has no properties left to read: reading one is an error, and the
# statement's deletion is undone with it.
# The last column is what the graph holds afterwards: [nodes, relationships].
DELETED_READS = [
    ("node", "CREATE ({num: 1})", "MATCH (n) DELETE n RETURN n.num",
     "Cannot read property 'num' of a node deleted earlier in this statement", [1, 0]),
    ("node read in a later clause", "CREATE ({num: 1})", "MATCH (n) DETACH DELETE n WITH n WHERE n.num > 0 RETURN 1",
     "Cannot read property 'num' of a node deleted earlier in this statement", [1, 0]),
    ("relationship", "CREATE ()-[:T {num: 1}]->()", "MATCH ()-[r]->() DELETE r RETURN r.num",
     "Cannot read property 'num' of a relationship deleted earlier in this statement", [2, 1]),
]


@pytest.mark.parametrize("setup, statement, error, held", [r[1:] for r in DELETED_READS],
                         ids=[r[0] for r in DELETED_READS])
def test_a_property_of_a_deleted_element_is_an_error(setup, statement, error, held):
    _, got, left = answers([setup, statement, "MATCH (n) OPTIONAL MATCH (n)-[r]->() RETURN count(n), count(r)"])
    assert "error" in got, got
    assert got["error"]["class"] == "EntityNotFound", got
    assert got["error"]["message"].endswith(error), got
    assert left["rows"] == [held]


def test_a_refused_write_changes_nothing():
    # The undefined variable is found before anything is written.
    created, refused, listed = answers(
        ["CREATE (:A {name: 'x'})", "MATCH (a:A) SET a.name = missing", "MATCH (a:A) RETURN a.name"])
    assert "error" in refused
    assert listed["rows"] == [["x"]]


# What the help of text_bm25 tells about ranking: an element without indexed text scores null, a descending
# order puts nulls first, and either form the help names keeps the scored elements first.
def test_text_bm25_ranks_as_its_help_says():
    setup = ["CREATE (:F {id: 'a', doc: 'parse the header'}), (:F {id: 'b', doc: 'write a file'}), (:F {id: 'c'}), "
             "(:F {id: 'd'})",
             "CALL db.node_text_index.build({type: 'F', text_column: 'doc'}) YIELD indexed RETURN indexed"]
    score = "text_bm25(n, 'doc', 'header')"
    *_, plain, nulls_last, matches, described = answers(setup + [
        f"MATCH (n:F) RETURN n.id, {score} AS s ORDER BY s DESC LIMIT 2",
        f"MATCH (n:F) RETURN n.id, {score} AS s ORDER BY s DESC NULLS LAST LIMIT 2",
        f"MATCH (n:F) WITH n, {score} AS s WHERE s > 0 RETURN n.id, s ORDER BY s DESC LIMIT 2",
        "SHOW FUNCTIONS YIELD name, description"])
    assert [row[1] for row in plain["rows"]] == [None, None]
    assert [row[0] for row in nulls_last["rows"]] == ["a", "b"]
    assert [row[0] for row in matches["rows"]] == ["a"]
    help_text = dict(described["rows"])["text_bm25"]
    assert "DESC NULLS LAST" in help_text and "> 0" in help_text
