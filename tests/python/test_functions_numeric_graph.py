"""The numeric, graph and utility functions as a user calls them: `vantrel-cli query` on a graph built from the
shop tree by `vantrel-cli build`.

The expected answers come from outside the engine: Python's `math` for the numbers, the artifact's own listing
(`graph_listing`) for ids, labels and degrees, Python's `json` and `uuid` for the utility functions, and the
exact error texts the functions give.
"""

import collections
import json
import math
import re
import subprocess
import uuid

import pytest

from conftest import BUILD_DIR, CLI
from test_build_then_query import unescape

LISTING = BUILD_DIR / "ingest" / "graph_listing"


def query(graph, statement):
    return subprocess.run(
        [str(CLI), "query", "-g", str(graph), "--format", "json", statement],
        capture_output=True,
        text=True,
        timeout=120,
    )


def rows(graph, statement):
    run = query(graph, statement)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)["rows"]


def single(graph, statement):
    answer = rows(graph, statement)
    assert len(answer) == 1 and len(answer[0]) == 1, answer
    return answer[0][0]


def half_away_from_zero(x, places=0):
    scaled = x * 10**places
    return math.copysign(math.floor(abs(scaled) + 0.5), scaled) / 10**places


NUMERIC = [
    ("abs(-3)", 3),
    ("abs(-2.5)", 2.5),
    ("ceil(2.1)", math.ceil(2.1) * 1.0),
    ("floor(-2.5)", math.floor(-2.5) * 1.0),
    ("round(2.5)", half_away_from_zero(2.5)),
    ("round(-2.5)", half_away_from_zero(-2.5)),
    ("round(1234.5678, 2)", half_away_from_zero(1234.5678, 2)),
    ("round(1234.5678, -2)", 1200.0),
    ("sqrt(2)", math.sqrt(2)),
    ("log(10)", math.log(10)),
    ("ln(10)", math.log(10)),
    ("log10(1000)", math.log10(1000)),
    ("exp(1.5)", math.exp(1.5)),
    ("sign(-0.5)", -1),
    ("sin(0.5)", math.sin(0.5)),
    ("cos(0.5)", math.cos(0.5)),
    ("tan(0.5)", math.tan(0.5)),
    ("asin(0.5)", math.asin(0.5)),
    ("acos(0.5)", math.acos(0.5)),
    ("atan(0.5)", math.atan(0.5)),
    ("atan2(1, 2)", math.atan2(1, 2)),
    ("cot(0.5)", 1 / math.tan(0.5)),
    ("haversin(0.5)", (1 - math.cos(0.5)) * 0.5),
    ("degrees(1)", math.degrees(1)),
    ("radians(90)", math.radians(90)),
    ("pi()", math.pi),
    ("pow(2, 0.5)", math.pow(2, 0.5)),
    ("power(3, 3)", 27.0),
    ("toInteger('3.9')", 3),
    ("toInt(-3.9)", -3),
    ("toFloat('2.5')", 2.5),
    ("toFloat(7)", 7.0),
    ("sqrt(-1)", None),
    ("log(0)", None),
    ("exp('a')", None),
    ("pow(2, null)", None),
    ("toInteger('three')", None),
]


@pytest.mark.parametrize("call, expected", NUMERIC, ids=[call for call, _ in NUMERIC])
def test_numeric_functions_answer_as_python_math(shop_graph, call, expected):
    got = single(shop_graph, f"RETURN {call}")
    if isinstance(expected, float):
        assert isinstance(got, float), got
        assert got == pytest.approx(expected, rel=1e-15, abs=0), call
    else:
        assert got == expected, call


ERRORS = [
    ("RETURN abs(-9223372036854775807 - 1)", "Integer overflow in abs()"),
    ("RETURN abs()", "abs() requires at least one argument"),
    ("RETURN power(2)", "pow() requires 2 arguments: base, exponent"),
    ("RETURN atan2(1)", "atan2() requires 2 arguments: atan2(y, x)"),
    ("RETURN properties({a: 1}, 2)", "properties() requires 1 argument: a node or relationship"),
    ("MATCH (a:Function) RETURN shortest_path_length(a)",
     "shortest_path_length() requires 2 node-variable args: shortest_path_length(a, b)"),
    ("MATCH (a:Function) RETURN shortest_path_length(a.name, a)",
     "shortest_path_length() args must be bound node variables (e.g. MATCH (a),(b) RETURN "
     "shortest_path_length(a, b))"),
    ("RETURN from_json('1', 2)", "parse_json() requires exactly 1 argument"),
    ("RETURN randomUUID(1)", "randomUUID() takes no arguments"),
    ("RETURN score_fuse(0.9, 0.5, [1])",
     "score_fuse(): 1 weights for 2 scores \u2014 the weights list needs one entry per score, in the same order"),
    ("RETURN score_fuse(0.9, 0.5, [-1, 1])", "score_fuse(): weight 1 must be a finite number \u2265 0, got -1"),
    ("RETURN text_score('x')",
     "text_score() requires 3 arguments: (node, text_column, query_text) with optional metric and final options map"),
    ("MATCH (f:Function) WHERE count(f) > 0 RETURN f", "Aggregate function 'count' cannot be used outside of RETURN/WITH"),
    ("MATCH (f:Function) WHERE median(f.line) > 0 RETURN f", "Unknown function: median"),
    ("RETURN valid_instant()",
     "valid_instant() needs a statement with a valid-time instant: read under FOR VALID_TIME AS OF <date> (or pass "
     "valid_at=<date>) or on a graph whose default context applies. FOR VALID_TIME ALL, a write statement and a "
     "statement with no context have none"),
]


@pytest.mark.parametrize("statement, message", ERRORS, ids=[text for text, _ in ERRORS])
def test_errors_reach_the_user_in_their_own_words(shop_graph, statement, message):
    run = query(shop_graph, statement)
    assert run.returncode == 1
    assert run.stdout == ""
    assert run.stderr.endswith(f"error: Cypher execution error: {message}\n"), run.stderr


def test_utility_functions(shop_graph):
    assert single(shop_graph, "RETURN parse_json('{\"a\": [1, 2.5, null]}')") == {"a": [1, 2.5, None]}
    assert single(shop_graph, "RETURN parse_json('{\"a\": 1} x')") is None
    assert single(shop_graph, "RETURN from_json(42)") is None
    assert single(shop_graph, "RETURN score_fuse(0.9, 0.5, [2, 1])") == pytest.approx((1.8 + 0.5) / 3)
    assert single(shop_graph, "RETURN score_fuse(0.8, null)") == 0.8
    assert single(shop_graph, "RETURN score_fuse(null, null)") is None
    draws = rows(shop_graph, "MATCH (n) RETURN rand(), randomUUID()")
    assert len(draws) > 1
    for number, text in draws:
        assert 0.0 <= number < 1.0
        assert re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}", text), text
        assert uuid.UUID(text).version == 4
    assert len({text for _, text in draws}) == len(draws)


@pytest.fixture(scope="module")
def listing(shop_graph):
    """Nodes as (type, id) and relationships as (type, start, end), as the artifact's own listing shows them.

    Ids are unique within a node type only (a project and a module may both be called shop)."""
    if not LISTING.exists():
        pytest.fail(f"{LISTING} is missing: build first")
    run = subprocess.run([str(LISTING), "--artifact", str(shop_graph)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    nodes = []
    edges = []
    for line in run.stdout.splitlines():
        fields = [unescape(f) for f in line.split("\t")]
        if fields[0] == "node":
            nodes.append((fields[1], fields[2]))
        elif fields[0] == "edge":
            edges.append((fields[1], (fields[2], fields[3]), (fields[4], fields[5])))
    return nodes, edges


def test_graph_functions_agree_with_the_listing(shop_graph, listing):
    nodes, edges = listing
    outgoing = collections.Counter(source for _, source, _ in edges)
    incoming = collections.Counter(target for _, _, target in edges)
    answer = rows(shop_graph, "MATCH (n) RETURN labels(n)[0], id(n), outDegree(n), inDegree(n), degree(n), keys(n)")
    assert sorted((label, node_id) for label, node_id, *_ in answer) == sorted(nodes)
    for label, node_id, out_degree, in_degree, degree, keys in answer:
        node = (label, node_id)
        assert (out_degree, in_degree) == (outgoing[node], incoming[node]), node
        assert degree == out_degree + in_degree
        assert {"id", "title", "type"} <= set(keys) and keys == sorted(keys)
    # Nodes carried out of the graph as values are found again.
    answer = rows(shop_graph, "MATCH (n) WITH collect(n) AS ns UNWIND ns AS m RETURN labels(m)[0], id(m), degree(m)")
    assert sorted((label, node_id, degree) for label, node_id, degree in answer) == sorted(
        (label, node_id, outgoing[(label, node_id)] + incoming[(label, node_id)]) for label, node_id in nodes
    )
    answer = rows(
        shop_graph,
        "MATCH (a)-[r]->(b) RETURN type(r), labels(startNode(r))[0], id(startNode(r)), labels(endNode(r))[0], "
        "id(endNode(r))",
    )
    got = collections.Counter((kind, (a_type, a_id), (b_type, b_id)) for kind, a_type, a_id, b_type, b_id in answer)
    assert got == collections.Counter(edges)


def test_path_functions_follow_the_path(shop_graph, listing):
    _, edges = listing
    answer = rows(
        shop_graph,
        "MATCH p = (a)-[r]->(b) RETURN [n IN nodes(p) | [labels(n)[0], id(n)]], [x IN relationships(p) | type(x)], "
        "shortest_path_length(a, b)",
    )
    got = collections.Counter((kinds[0], tuple(ends[0]), tuple(ends[1])) for ends, kinds, _ in answer)
    assert got == collections.Counter(edges)
    # One relationship joins them, or none at all for a self-loop.
    for ends, _, hops in answer:
        assert hops == (0 if ends[0] == ends[1] else 1)
