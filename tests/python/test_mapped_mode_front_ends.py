"""Mapped storage through the front ends: a graph file made and written by the graph MCP server in mapped mode
(the Python module's `_run_mcp_server`, the standalone server's `--storage mapped`, and the `create_graph` tool's
storage argument) records the mode it was saved from, opens in it again, and answers every query as the same
graph kept in memory does, through the server and through the command line. Its column files live in a private
working directory that goes with the process."""

import json
import os
import shutil
import subprocess

import pytest

import tessel
from conftest import CLI, query_graph
from test_disk_mode_front_ends import FIRST_WRITES, QUERIES, answered_rows, made_and_written_again, module_cli_rows, \
    serve, served_rows, write_and_save
from test_graph_mcp_writes import Server


@pytest.fixture(scope="module")
def twins(tmp_path_factory):
    """The same writes in a file made in mapped mode and in one made in memory, each created by the server, then
    opened again without a mode (each in the mode its file records) and saved after each later statement."""
    home = tmp_path_factory.mktemp("mapped_twins")
    mapped, memory = home / "mapped.tsl", home / "memory.tsl"
    for path, mode in ((mapped, "mapped"), (memory, "memory")):
        made_and_written_again(path, mode)
    return mapped, memory


def test_the_saved_file_records_the_mode_it_was_made_in(twins):
    mapped, memory = twins
    assert tessel.load(mapped).metadata.get("storage_mode") == "mapped"
    assert tessel.load(memory).metadata.get("storage_mode") is None


def test_the_module_server_serves_the_mapped_file_as_the_memory_one(twins):
    mapped, memory = twins
    assert served_rows(mapped) == served_rows(memory)


@pytest.mark.parametrize("query", QUERIES)
def test_the_command_line_reads_the_mapped_file_as_the_memory_one(twins, query):
    mapped, memory = twins
    expected = query_graph(memory, query)
    assert expected, query
    assert query_graph(mapped, query) == expected
    assert module_cli_rows(mapped, query) == expected


@pytest.fixture(scope="module")
def mapped_shop(shop_graph, tmp_path_factory):
    """The shop graph the command line built (its columns typed by the batch road), opened by the server in mapped
    storage and saved there: a file that records mapped storage and opens with its columns in column files."""
    path = tmp_path_factory.mktemp("mapped_shop") / "shop.tsl"
    shutil.copy(shop_graph, path)
    # A statement that changes nothing in the end still makes the save write the file afresh.
    write_and_save(["--graph", str(path), "--storage", "mapped"], ["CREATE (m:Marker) DELETE m"])
    assert tessel.load(path).metadata.get("storage_mode") == "mapped"
    return path


SHOP_QUERY = "MATCH (n) RETURN labels(n) AS l, count(*) AS c, min(n.name) AS first ORDER BY l"


# A mapped graph answers text equality and prefix tests from its index of the property's texts over every type;
# the rows are the in-memory graph's, read through the command line from the saved file.
@pytest.mark.parametrize("query", [
    "MATCH (n) WHERE n.name STARTS WITH 'a' RETURN labels(n) AS l, n.name AS name ORDER BY l, name",
    "MATCH (n:Function) WHERE n.name STARTS WITH 'p' RETURN n.qualified_name AS q ORDER BY q",
    "MATCH (n:Function) WITH n.name AS name LIMIT 1 MATCH (m {name: name}) RETURN labels(m) AS l, m.name AS n ORDER BY l",
    "MATCH (n {name: 'no such name'}) RETURN n.name",
])
def test_text_lookups_of_a_mapped_graph_answer_as_the_memory_graph(shop_graph, mapped_shop, query):
    expected = query_graph(shop_graph, query)
    assert expected or "no such name" in query, query
    assert query_graph(mapped_shop, query) == expected


def test_a_command_line_query_leaves_no_working_directory_behind(shop_graph, mapped_shop, tmp_path):
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    env = dict(os.environ, TMPDIR=str(temporary))
    # The server keeps the working directory while it serves the graph: the file's columns do go there.
    server = Server(["--graph", str(mapped_shop)], env=env)
    try:
        assert answered_rows(server, [SHOP_QUERY]) == [query_graph(shop_graph, SHOP_QUERY)]
        assert len(os.listdir(temporary)) == 1
    finally:
        server.close()
    assert os.listdir(temporary) == []
    run = subprocess.run([str(CLI), "query", "--graph", str(mapped_shop), "--format", "json", SHOP_QUERY],
                         capture_output=True, text=True, env=env, timeout=60)
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout)["rows"] == query_graph(shop_graph, SHOP_QUERY)
    assert os.listdir(temporary) == []


def test_the_standalone_server_serves_a_memory_file_in_mapped_storage(twins, tmp_path):
    _, memory = twins
    before = memory.read_bytes()
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    server = Server(["--graph", str(memory), "--storage", "mapped"], env=dict(os.environ, TMPDIR=str(temporary)))
    try:
        rows = answered_rows(server)
        working = os.listdir(temporary)
        assert len(working) == 1 and working[0].startswith("tessel-mapped-"), working
        assert (os.stat(temporary / working[0]).st_mode & 0o7777) == 0o700
    finally:
        server.close()
    assert rows == served_rows(memory)
    assert os.listdir(temporary) == []
    assert memory.read_bytes() == before


def test_create_graph_in_mapped_mode_through_the_tool(tmp_path):
    home = tmp_path / "graphs"
    home.mkdir()
    anchor = home / "anchor.tsl"
    write_and_save(["--graph", str(anchor), "--storage", "memory"], ["CREATE (:Anchor)"])
    server = serve(["--graph", str(anchor), "--writable", "--lease-label", "pytest-mapped"])
    try:
        assert server.call("create_graph", {"path": str(home / "made.tsl"), "storage": "mapped"}) == (
            False, f"Created empty graph at {home / 'made.tsl'} (active).")
        for statement in FIRST_WRITES:
            is_error, text = server.cypher(statement)
            assert not is_error, text
        is_error, text = server.call("save_graph", {})
        assert not is_error, text
    finally:
        server.close()
    assert tessel.load(home / "made.tsl").metadata.get("storage_mode") == "mapped"
    reference = home / "reference.tsl"
    write_and_save(["--graph", str(reference), "--storage", "memory"], FIRST_WRITES)
    for query in QUERIES:
        assert query_graph(home / "made.tsl", query) == query_graph(reference, query), query
