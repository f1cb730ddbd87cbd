"""LOAD CSV through `cypher_query` of the graph MCP server over stdio: off unless the operator grants an import
directory with --allow-csv-import, and then confined to that directory; a write-enabled server loads rows into
the graph.
"""

import subprocess

import pytest

from test_graph_mcp_writes import SERVER, Server
from test_query_parameters_and_csv import import_tree  # noqa: F401  (a fixture)

LOAD_CSV_OFF = (
    "LOAD CSV is off on this server: statements come from the agent, so no file is readable unless the operator "
    "starts the server with --allow-csv-import <DIR>, which lets LOAD CSV read CSV files beneath DIR. Until then, "
    "pass the rows in `params` and UNWIND them.")
READ = "LOAD CSV WITH HEADERS FROM $file AS row RETURN row.name AS name, toInteger(row.age) AS age"


@pytest.fixture
def served(shop_graph, tmp_path):
    path = tmp_path / "served.tsl"
    path.write_bytes(shop_graph.read_bytes())
    return path


def load(server, source):
    result = server.request("tools/call", {"name": "cypher_query", "arguments": {"query": READ, "params": {"file": source}}})
    if result["isError"]:
        return True, result["content"][0]["text"]
    return False, result["structuredContent"]["rows"]


def test_load_csv_is_off_by_default_and_the_refusal_names_the_servers_option(served, import_tree):
    server = Server(["--graph", str(served)])
    try:
        is_error, text = load(server, str(import_tree / "people.csv"))
    finally:
        server.close()
    assert is_error
    assert LOAD_CSV_OFF in text, text
    # Nothing in it speaks of other programs or says file access is on somewhere.
    assert "tessel-bolt-server" not in text and "on by default" not in text


def test_granted_directory_is_read_and_nothing_outside_it(served, import_tree):
    server = Server(["--graph", str(served), "--allow-csv-import", str(import_tree)])
    try:
        for source in ("people.csv", str(import_tree / "people.csv")):
            assert load(server, source) == (False, [["ada", 36], ["alan", 41]]), source
        refusals = {
            "../secret.csv": "resolves outside it",
            str(import_tree.parent / "secret.csv"): "resolves outside it",
            "out.csv": "resolves outside it",
            "pipe.csv": "not a regular file",
        }
        for source, message in refusals.items():
            is_error, text = load(server, source)
            assert is_error and message in text, (source, text)
            assert "mallory" not in text
    finally:
        server.close()


def test_writable_server_loads_rows_into_the_graph(served, import_tree):
    server = Server(["--graph", str(served), "--writable", "--allow-csv-import", str(import_tree)])
    try:
        is_error, text = server.cypher(
            "LOAD CSV WITH HEADERS FROM 'people.csv' AS row CREATE (:Person {name: row.name, age: toInteger(row.age)})")
        assert not is_error, text
        result = server.request("tools/call", {"name": "cypher_query", "arguments": {
            "query": "MATCH (p:Person) RETURN p.name AS name, p.age AS age ORDER BY name"}})
        assert result["structuredContent"]["rows"] == [["ada", 36], ["alan", 41]]
    finally:
        server.close()


def test_an_import_directory_that_is_not_there_stops_the_start(served, tmp_path):
    missing = tmp_path / "nowhere"
    run = subprocess.run([str(SERVER), "--graph", str(served), "--allow-csv-import", str(missing)],
                         input="", capture_output=True, text=True, timeout=60)
    assert run.returncode != 0
    assert f"--allow-csv-import: the directory {missing} is not readable: " in run.stderr, run.stderr
