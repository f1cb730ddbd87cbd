"""`vantrel-cli query` with parameters (`--param NAME=VALUE`, `--params JSON`) and with LOAD CSV confined to the
directory `--allow-csv-import` grants, through the real command line on a small built graph.
"""

import json
import os
import subprocess

import pytest

from conftest import CLI

def query(graph, statement, *extra):
    return subprocess.run([str(CLI), "query", "-g", str(graph), "--format", "json", *extra, statement],
                          capture_output=True, text=True, timeout=120)


def rows(run):
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)["rows"]


@pytest.mark.parametrize(
    "options, expected",
    [
        # A value that reads as JSON is that JSON value; any other text is a string.
        (["--param", "v=3"], [3]),
        (["--param", "v=2.5"], [2.5]),
        (["--param", "v=true"], [True]),
        (["--param", "v=null"], [None]),
        (["--param", "v=[1, \"a\"]"], [[1, "a"]]),
        (["--param", "v=\"3\""], ["3"]),
        (["--param", "v=parse"], ["parse"]),
        (["--param", "v="], [""]),
        (["--param", "v=a=b"], ["a=b"]),
        (["--params", "{\"v\": {\"k\": [1]}}"], [{"k": [1]}]),
    ],
    ids=["integer", "float", "boolean", "null", "list", "quoted_string", "bare_text", "empty", "equals_in_value",
         "params_object"],
)
def test_parameter_values_are_typed(shop_graph, options, expected):
    # The JSON rendering tells the kinds apart: 3 from "3", a list from its text, a date by its tag.
    assert rows(query(shop_graph, "RETURN $v AS v", *options)) == [expected]


def test_tagged_value_binds_as_its_kind(shop_graph):
    # A date, not the text of one: it takes date arithmetic.
    got = rows(query(shop_graph, "RETURN $v + duration('P1D') AS v", "--param", 'v={"$date": "2024-01-31"}'))
    assert got == [["2024-02-01"]]


def test_params_and_repeated_param_bind_together(shop_graph):
    got = rows(query(shop_graph, "MATCH (f:Function) WHERE f.name = $name RETURN f.name AS n, $a + $b AS s",
                     "--params", '{"a": 40}', "--param", "b=2", "--param", "name=price_of"))
    assert got == [["price_of", 42]]


@pytest.mark.parametrize(
    "options, status, message",
    [
        (["--param", "v"], 2, "expected NAME=VALUE, found no `=`"),
        (["--param", "=3"], 2, "expected NAME=VALUE, found no parameter name before the `=`"),
        (["--params", "[1]"], 2, "expected a JSON object of parameter values"),
        (["--params", "{\"v\": "], 2, "not valid JSON: "),
        (["--params", "{}", "--params", "{}"], 2, "--params"),
        (["--param", "v=1", "--param", "v=2"], 1,
         "error: query parameter `v` is given more than once (by --param twice)\n"),
        (["--params", "{\"v\": 1}", "--param", "v=2"], 1,
         "error: query parameter `v` is given more than once (by --params and --param)\n"),
        (["--param", "v=9223372036854775808"], 1,
         "error: Query parameter $.v integer is outside the signed 64-bit range\n"),
        ([], 1, "$v"),
    ],
    ids=["no_equals", "no_name", "params_not_object", "params_not_json", "params_twice", "param_twice",
         "param_and_params", "integer_past_64_bits", "missing"],
)
def test_bad_parameters_are_refused(shop_graph, options, status, message):
    run = query(shop_graph, "RETURN $v AS v", *options)
    assert run.returncode == status, run.stderr
    assert run.stdout == ""
    assert message in run.stderr, run.stderr


@pytest.fixture
def import_tree(tmp_path):
    """An import directory holding a CSV file and a link out of it, beside a file outside it."""
    imports = tmp_path / "import"
    imports.mkdir()
    (imports / "people.csv").write_text("name,age\nada,36\nalan,41\n")
    (tmp_path / "secret.csv").write_text("name,age\nmallory,1\n")
    os.symlink(tmp_path / "secret.csv", imports / "out.csv")
    os.mkfifo(imports / "pipe.csv")
    return imports


READ = "LOAD CSV WITH HEADERS FROM $file AS row RETURN row.name AS name, toInteger(row.age) AS age"


def test_load_csv_reads_beneath_the_granted_directory(shop_graph, import_tree):
    for source in ("people.csv", str(import_tree / "people.csv"), f"file://{import_tree / 'people.csv'}"):
        got = rows(query(shop_graph, READ, "--param", f"file={source}", "--allow-csv-import", str(import_tree)))
        assert got == [["ada", 36], ["alan", 41]], source


@pytest.mark.parametrize(
    "source, message",
    [
        ("../secret.csv", "resolves outside it"),
        ("{tmp}/secret.csv", "resolves outside it"),
        ("out.csv", "resolves outside it"),
        ("pipe.csv", "not a regular file"),
        ("missing.csv", "LOAD CSV cannot open"),
    ],
    ids=["dot_dot", "absolute_outside", "link_out", "fifo", "missing"],
)
def test_load_csv_refuses_what_lies_outside_or_is_not_a_file(shop_graph, import_tree, source, message):
    source = source.replace("{tmp}", str(import_tree.parent))
    run = query(shop_graph, READ, "--param", f"file={source}", "--allow-csv-import", str(import_tree))
    assert run.returncode == 1
    assert run.stdout == ""
    assert message in run.stderr, run.stderr
    assert "mallory" not in run.stderr


def test_load_csv_from_a_directory_that_is_not_there_names_it(shop_graph, tmp_path):
    run = query(shop_graph, READ, "--param", "file=x.csv", "--allow-csv-import", str(tmp_path / "nowhere"))
    assert run.returncode == 1
    assert f"the configured LOAD CSV import directory {tmp_path / 'nowhere'} is not readable" in run.stderr


def test_load_csv_that_writes_stays_refused_by_the_read_only_command(shop_graph, import_tree):
    run = query(shop_graph, "LOAD CSV WITH HEADERS FROM 'people.csv' AS row CREATE (:Person {name: row.name})",
                 "--allow-csv-import", str(import_tree))
    assert run.returncode == 1
    assert "vantrel query runs read-only Cypher" in run.stderr, run.stderr
