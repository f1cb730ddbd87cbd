"""Labels and relationship types written as parameters, in every place a statement can hold a pattern or a label
test, run through the statement runner on a fresh graph: each place must match what the written label matches,
and a parameter of the wrong kind fails there as it does in MATCH."""
import json
import subprocess

import pytest

from conftest import BUILD_DIR

RUNNER = BUILD_DIR / "engine" / "cypher_statement_runner"

# (1)-[:K]->(2)-[:K]->(3) and (1)-[:L]->(3).
TWO_K_ONE_L = "CREATE (a:P {n: 1})-[:K]->(b:P {n: 2})-[:K]->(c:P {n: 3}), (a)-[:L]->(c)"

PARAMS = {"t": "K", "l": "P"}


def last_answer(tmp_path, statement, then=None, params=PARAMS):
    """The answer to the last statement: `statement` with `params` after the graph is made, then `then` (with no
    parameters) when given. LOAD CSV may read the files beneath `tmp_path`."""
    if not RUNNER.exists():
        pytest.fail(f"{RUNNER} is missing: build first")
    script = [TWO_K_ONE_L, ":params " + json.dumps(params) + "\n" + statement] + ([then] if then else [])
    done = subprocess.run([str(RUNNER), "--allow-csv-import", str(tmp_path)], input="\n;\n".join(script) + "\n",
                          capture_output=True, text=True, check=True)
    out = [json.loads(line) for line in done.stdout.splitlines()]
    assert len(out) == len(script)
    assert all("error" not in a for a in out[:-1]), out
    return out[-1]


# (place, statement, read after it or None, rows of the last statement)
PLACES = [
    ("unwind list", "MATCH (a:P {n: 1}) UNWIND [(a)-[:$t]->(b) | b.n] AS x RETURN x", None, [[2]]),
    ("unwind label test", "MATCH (a:P {n: 1}) UNWIND [(a)-->(b:$l) | b.n] AS x RETURN x ORDER BY x", None,
     [[2], [3]]),
    ("order by", "MATCH (a:P) RETURN a.n ORDER BY size([(a)-[:$t]->(b) | b]), a.n", None, [[3], [1], [2]]),
    ("having", "MATCH (a:P) RETURN a.n AS n, count(*) AS c HAVING size([(a)-[:$t]->(b) | b]) > 0 ORDER BY n",
     None, [[1, 1], [2, 1]]),
    ("skip", "MATCH (a:P) RETURN a.n ORDER BY a.n SKIP size([(x:P {n: 1})-[:$t]->(y) | y])", None, [[2], [3]]),
    ("limit", "MATCH (a:P) RETURN a.n ORDER BY a.n LIMIT COUNT { (:P {n: 1})-[:$t]->() }", None, [[1]]),
    ("with item", "MATCH (a:P {n: 1}) WITH [(a)-[:$t]->(b) | b.n] AS x RETURN x", None, [[[2]]]),
    ("with where", "MATCH (a:P) WITH a WHERE size([(a)-[:$t]->(b) | b]) = 0 RETURN a.n", None, [[3]]),
    ("return item", "MATCH (a:P {n: 1}) RETURN [(a)-[:$t]->(b) | b.n] AS x", None, [[[2]]]),
    ("list comprehension", "MATCH (a:P {n: 1}) RETURN [x IN [(a)-[:$t|L]->(b) | b.n] WHERE x > 2 | x * 10] AS x",
     None, [[[30]]]),
    ("exists subquery", "MATCH (a:P) WHERE EXISTS { (a)-[:$t]->(:$l) } RETURN a.n ORDER BY a.n", None, [[1], [2]]),
    ("count subquery", "MATCH (a:P) RETURN a.n, COUNT { (a)-[:$t]->() } AS c ORDER BY a.n", None,
     [[1, 1], [2, 1], [3, 0]]),
    ("foreach list", "MATCH (a:P {n: 1}) FOREACH (x IN [(a)-[:$t]->(b) | b] | SET x.hit = true)",
     "MATCH (h:P) WHERE h.hit RETURN h.n", [[2]]),
    ("delete", "MATCH (a:P {n: 1}) DETACH DELETE [(a)-[:$t]->(b) | b][0]",
     "MATCH (p:P) RETURN p.n ORDER BY p.n", [[1], [3]]),
    ("load csv source",
     "LOAD CSV WITH HEADERS FROM CASE WHEN COUNT { (:P)-[:$t]->() } > 0 THEN 'k.csv' ELSE 'none.csv' END"
     " AS row RETURN row.n", None, [["from k"]]),
    ("create property", "MATCH (a:P {n: 1}) CREATE (:Q {m: [(a)-[:$t]->(b) | b.n]})",
     "MATCH (q:Q) RETURN q.m", [[[2]]]),
    ("call argument", "CALL cardinality_violation({type: 'P', edge: 'K', max: COUNT { (:P {n: 1})-[:$t]->() } - 1})"
     " YIELD node, count RETURN node.n, count ORDER BY node.n", None, [[1, 1], [2, 1]]),
]


@pytest.mark.parametrize("statement, then, rows", [p[1:] for p in PLACES], ids=[p[0] for p in PLACES])
def test_a_parameter_label_matches_like_the_written_one(tmp_path, statement, then, rows):
    (tmp_path / "k.csv").write_text("n\nfrom k\n")
    answer = last_answer(tmp_path, statement, then)
    assert "error" not in answer, answer
    assert answer["rows"] == rows


WRONG_KIND = ("Cypher execution error: Parameter $t is used as a label or relationship type, so it must be a string, "
              "but a Int64 was supplied.")


@pytest.mark.parametrize("statement", [
    "MATCH (a:P {n: 1}) UNWIND [(a)-[:$t]->(b) | b.n] AS x RETURN x",
    "MATCH (a:P) RETURN a.n ORDER BY COUNT { (a)-[:$t]->() }",
    "MATCH (a:P) RETURN a.n SKIP COUNT { (:P)-[:$t]->() }",
], ids=["unwind", "order by", "skip"])
def test_a_parameter_label_of_the_wrong_kind_fails_in_every_place(tmp_path, statement):
    answer = last_answer(tmp_path, statement, params={"t": 5})
    assert answer.get("error", {}).get("message") == WRONG_KIND
