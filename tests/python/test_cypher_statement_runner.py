"""The test-only statement runner: statements separated by ";" lines run in order against one fresh graph,
one JSON line each, with :params lines giving a statement its parameters."""
import json
import subprocess

import pytest

from conftest import BUILD_DIR

RUNNER = BUILD_DIR / "engine" / "cypher_statement_runner"


def run(script):
    if not RUNNER.exists():
        pytest.fail(f"{RUNNER} is missing: build first")
    done = subprocess.run([str(RUNNER)], input=script, capture_output=True, text=True, check=True)
    return done.stdout.splitlines()


def test_statements_share_one_graph_and_report_rows_and_counters():
    lines = run(
        ":params {\"names\": [\"a\", \"b\"]}\n"
        "UNWIND $names AS n CREATE (:Item {name: n})\n"
        ";\n"
        "MATCH (i:Item) SET i.seen = true RETURN i.name ORDER BY i.name\n"
        ";\n"
        "MATCH (i:Item {name: 'a'}) DETACH DELETE i\n"
    )
    assert len(lines) == 3
    # The keys come in the documented order.
    assert all(line.startswith('{"columns": ') for line in lines)
    created, listed, deleted = (json.loads(line) for line in lines)
    assert created["rows"] == [] and created["counters"]["nodes_created"] == 2
    assert listed["columns"] == ["i.name"]
    assert listed["rows"] == [["a"], ["b"]]
    assert listed["counters"]["properties_set"] == 2
    assert deleted["counters"]["nodes_deleted"] == 1
    assert set(deleted["counters"]) == {
        "nodes_created", "nodes_deleted", "relationships_created", "relationships_deleted",
        "properties_set", "properties_removed",
    }


def test_a_refused_statement_is_an_error_line_and_changes_nothing():
    lines = run(
        "CREATE (a:P {name: 'x'})-[:R]->(:P)\n"
        ";\n"
        "MATCH (a:P {name: 'x'}) SET a.flag = 1 DELETE a\n"
        ";\n"
        "MATCH (p:P) RETURN count(p), max(p.flag)\n"
    )
    refused = json.loads(lines[1])
    assert set(refused) == {"error"}
    assert refused["error"]["kind"] == "CypherExecution"
    assert "Use DETACH DELETE" in refused["error"]["message"]
    assert json.loads(lines[2])["rows"] == [[2, None]]


def test_a_params_line_that_is_not_an_object_stops_the_run():
    done = subprocess.run([str(RUNNER)], input=":params [1]\nRETURN 1\n", capture_output=True, text=True)
    assert done.returncode == 2
    assert done.stdout == ""
