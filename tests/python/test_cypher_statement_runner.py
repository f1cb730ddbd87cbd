"""The test-only statement runner: statements separated by ";" lines run in order against one fresh graph,
one JSON line each, with :params lines giving a statement its parameters."""
import json
import os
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


def test_a_write_past_the_ceiling_is_refused_naming_the_option_and_rolled_back():
    done = subprocess.run(
        [str(RUNNER), "--max-write-bytes", "100000"],
        input="UNWIND range(1, 100) AS i CREATE (:Small {i: i})\n"
        ";\n"
        "UNWIND range(1, 5000) AS i CREATE (:Big {i: i, s: 'padding-padding-padding'})\n"
        ";\n"
        "MATCH (n) RETURN labels(n)[0] AS label, count(n) ORDER BY label\n",
        capture_output=True, text=True, check=True)
    small, big, listed = (json.loads(line) for line in done.stdout.splitlines())
    assert small["counters"]["nodes_created"] == 100
    assert big["error"]["kind"] == "CypherExecution"
    assert big["error"]["message"].startswith(
        "Cypher execution error: The write statement would add more than 100000 bytes to the graph ")
    assert big["error"]["message"].endswith(", or raise the ceiling with --max-write-bytes BYTES.")
    assert listed["rows"] == [["Small", 100]]


@pytest.mark.parametrize("arguments", [["--max-write-bytes"], ["--max-write-bytes", "12x"], ["--rows", "1"],
                                       ["--allow-csv-import"]])
def test_arguments_it_does_not_understand_stop_the_run(arguments):
    done = subprocess.run([str(RUNNER)] + arguments, input="RETURN 1\n", capture_output=True, text=True)
    assert done.returncode == 2
    assert done.stdout == ""
    assert done.stderr == ("usage: cypher_statement_runner [--max-write-bytes BYTES] [--save PATH] [--reader] "
                           "[--allow-csv-import DIR]\n")


def test_load_csv_reads_only_beneath_the_directory_granted(tmp_path):
    granted = tmp_path / "granted"
    granted.mkdir()
    (granted / "items.csv").write_text("id,name\na,x\nb,y\n")
    (tmp_path / "outside.csv").write_text("id,name\nc,z\n")
    script = ("LOAD CSV WITH HEADERS FROM 'items.csv' AS row CREATE (:Item {id: row.id, name: row.name})\n"
              ";\n"
              f"LOAD CSV WITH HEADERS FROM 'file:///{tmp_path}/outside.csv' AS row CREATE (:Item {{id: row.id}})\n"
              ";\n"
              "MATCH (i:Item) RETURN i.id, i.name ORDER BY i.id\n")
    refused_all = [json.loads(line) for line in run(script)]
    assert refused_all[0]["error"]["message"].startswith("Cypher execution error: LOAD CSV is not enabled for this ")
    assert refused_all[2]["rows"] == []
    done = subprocess.run([str(RUNNER), "--allow-csv-import", str(granted)], input=script, capture_output=True,
                          text=True, check=True)
    loaded, outside, listed = (json.loads(line) for line in done.stdout.splitlines())
    assert loaded["counters"]["nodes_created"] == 2
    assert "error" in outside
    assert listed["rows"] == [["a", "x"], ["b", "y"]]


def run_refusing_large_allocations(arguments, script):
    """The runner's JSON lines, its operator new refusing every request of 16 MiB or more."""
    preload = BUILD_DIR / "tests" / "throwing_new.so"
    if not preload.exists():
        pytest.fail(f"{preload} is missing: build first")
    env = dict(os.environ, LD_PRELOAD=str(preload), THROWING_NEW_FROM_BYTES=str(16 << 20))
    done = subprocess.run([str(RUNNER)] + arguments, input=script, capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    return [json.loads(line) for line in done.stdout.splitlines()]


def test_a_write_whose_allocation_fails_is_an_error_line_and_the_run_goes_on():
    # The statement's own lists of a thousand items stay far under the refusal, the storage growing for the
    # millionth node does not.
    kept, lost, listed = run_refusing_large_allocations(
        ["--max-write-bytes", str(4 << 30)],
        "CREATE (:Kept {i: 1})\n"
        ";\n"
        "UNWIND range(1, 1000) AS a UNWIND range(1, 1000) AS b CREATE (:Lost {i: a})\n"
        ";\n"
        "MATCH (n) RETURN labels(n)[0] AS label, count(n) ORDER BY label\n")
    assert kept["counters"]["nodes_created"] == 1
    # Running out of memory is no mistake of the statement's: the error carries no class.
    assert lost == {"error": {"class": None, "kind": "CypherExecution", "message": (
        "Cypher execution error: The write statement ran out of memory, so it was rolled back and nothing was "
        "written. Write in smaller statements (UNWIND or LOAD CSV a slice of the rows at a time, or MATCH fewer "
        "nodes per SET), or lower --max-write-bytes so that a write this large is refused before it exhausts "
        "memory.")}}
    assert listed["rows"] == [["Kept", 1]]


def test_a_read_whose_allocation_fails_is_an_error_line_and_the_run_goes_on():
    # The collected list of a million items grows past the refusal.
    kept, refused, listed = run_refusing_large_allocations(
        [],
        "CREATE (:Kept {i: 1})\n"
        ";\n"
        "UNWIND range(1, 1000) AS a UNWIND range(1, 1000) AS b RETURN size(collect(a)) AS items\n"
        ";\n"
        "MATCH (n) RETURN labels(n)[0] AS label, count(n) ORDER BY label\n")
    assert kept["counters"]["nodes_created"] == 1
    # The text the command line gives for a statement that ran out of memory.
    assert refused == {"error": {"class": None, "kind": "CypherExecution", "message": "out of memory"}}
    assert listed["rows"] == [["Kept", 1]]


# Aggregates over a scan of every node: each must hold one row per group, never one per node.
SCAN_AGGREGATES = [
    ("MATCH (n) RETURN labels(n)[0] AS label, count(n) AS nodes, sum(n.i % 2) AS odd ORDER BY label",
     ["label", "nodes", "odd"], [["Other", 10, 5], ["Seen", 300_000, 150_000]]),
    # Items computing over the aggregates.
    ("MATCH (n) RETURN labels(n)[0] AS label, count(n) + 1 AS after, -sum(n.i) * 2 AS twice ORDER BY label",
     ["label", "after", "twice"], [["Other", 11, -110], ["Seen", 300_001, -90_300_000]]),
    ("MATCH (n) RETURN n.i AS i, count(*) * 10 AS c ORDER BY c DESC, i LIMIT 2",
     ["i", "c"], [[1, 10_010], [2, 10_010]]),
    # A HAVING over the groups.
    ("MATCH (n) RETURN labels(n)[0] AS label, count(n) AS nodes HAVING nodes > 10",
     ["label", "nodes"], [["Seen", 300_000]]),
    ("MATCH (n) RETURN n.i AS i, count(*) + 1 AS c HAVING c > 1001 ORDER BY i LIMIT 3",
     ["i", "c"], [[1, 1002], [2, 1002], [3, 1002]]),
    # A WITH whose WHERE filters the groups, then the statement goes on.
    ("MATCH (n) WITH labels(n)[0] AS label, count(n) AS nodes WHERE nodes > 10 RETURN label, nodes",
     ["label", "nodes"], [["Seen", 300_000]]),
    ("MATCH (n) WITH n.i % 7 AS m, count(*) + 1 AS c WHERE c > 1 RETURN m, c ORDER BY m LIMIT 2",
     ["m", "c"], [[0, 42_002], [1, 43_003]]),
]


@pytest.mark.parametrize("statement, columns, rows", SCAN_AGGREGATES, ids=[s for s, _, _ in SCAN_AGGREGATES])
def test_a_scan_aggregate_holds_a_row_per_group(statement, columns, rows):
    # Under the same refusal, 300,000 nodes fit in the graph but a row kept for each of them does not: the
    # aggregate over the scan must hold one row per group.
    preload = BUILD_DIR / "tests" / "throwing_new.so"
    if not preload.exists():
        pytest.fail(f"{preload} is missing: build first")
    env = dict(os.environ, LD_PRELOAD=str(preload), THROWING_NEW_FROM_BYTES=str(16 << 20))
    done = subprocess.run(
        [str(RUNNER), "--max-write-bytes", str(4 << 30)],
        input="UNWIND range(1, 300) AS a UNWIND range(1, 1000) AS b CREATE (:Seen {i: a})\n"
              ";\n"
              "UNWIND range(1, 10) AS a CREATE (:Other {i: a})\n"
              ";\n" + statement + "\n",
        capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    seen, other, listed = (json.loads(line) for line in done.stdout.splitlines())
    assert seen["counters"]["nodes_created"] == 300_000 and other["counters"]["nodes_created"] == 10
    assert listed == {"columns": columns, "rows": rows, "counters": listed["counters"]}


UNKNOWN_PERSN = ("warning: MATCH references unknown node label 'Persn' \u2014 the graph has no such type, so this "
                 "pattern returns no rows. Did you mean 'Person'?")


def wide_alternation(count):
    return "MATCH (n:" + "|".join(f"U{i}" for i in range(count)) + ") RETURN count(n) AS c\n"


@pytest.mark.parametrize("query, expected_stderr", [
    # A read after a write in the same run: planned once for the write check and once to run, warned once.
    pytest.param("MATCH (n:Persn) RETURN n\n", [UNKNOWN_PERSN], id="one_unknown_label"),
    # Twenty-five thousand unknown alternatives: ten named one by one, the rest in one line.
    pytest.param(wide_alternation(25_000),
     [f"warning: MATCH references unknown node label 'U{i}' \u2014 the graph has no such type, so this pattern "
      "returns no rows." for i in range(10)] +
     ["warning: MATCH references 24990 more unknown node labels, from 'U10' to 'U24999', not listed one by one "
      "\u2014 the graph has no such types, so those patterns return no rows."], id="25k_unknown_alternatives"),
])
def test_each_planner_warning_is_printed_once_and_their_number_is_bounded(query, expected_stderr):
    done = subprocess.run([str(RUNNER)], input="CREATE (:Person {name: 'a'})\n;\n" + query, capture_output=True,
                          text=True, check=True)
    assert done.stderr.splitlines() == expected_stderr
    assert len(done.stdout.splitlines()) == 2
