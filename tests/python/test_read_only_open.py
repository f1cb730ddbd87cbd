"""Opening a saved graph only reads it: a `vantrel-cli query` and a read-only graph MCP server leave the temporary
directory as they found it, even for columns large enough that a writer would spill them to files. The graph is
saved by the engine (through the MCP lifecycle tools), so it has no sidecar: a plain query says nothing about its
freshness, while --require-fresh still refuses it for want of one.
"""

import json
import subprocess

import pytest

from conftest import CLI
from test_graph_mcp_writes import Server

ROWS = 40_000  # the id, w and label columns each hold well over 256 KiB


@pytest.fixture(scope="module")
def bulk_graph(tmp_path_factory):
    home = tmp_path_factory.mktemp("bulk")
    server = Server(["--source-root", str(home), "--writable"])
    try:
        assert server.call("create_graph", {"path": "bulk.tsl"})[0] is False
        is_error, text = server.cypher(
            f"UNWIND range(0, {ROWS - 1}) AS i CREATE (:Bulk {{id: i, w: i * 7, label: 'label-' + toString(i)}})")
        assert not is_error, text
        is_error, text = server.call("save_graph", {})
        assert not is_error, text
    finally:
        server.close()
    return home / "bulk.tsl"


@pytest.fixture
def empty_temporary_directory(tmp_path, monkeypatch):
    """A fresh directory that every temporary file of the processes started from here would land in."""
    directory = tmp_path / "tmp"
    directory.mkdir()
    monkeypatch.setenv("TESSEL_TMPDIR", str(directory))
    monkeypatch.setenv("TMPDIR", str(directory))
    return directory


LAST_ROW = f"MATCH (n:Bulk) WHERE n.id = {ROWS - 1} RETURN n.w, n.label"


def test_a_query_writes_nothing_and_warns_of_no_missing_graph(bulk_graph, empty_temporary_directory, tmp_path):
    # Nothing lands in the working directory or beside the graph either.
    working = tmp_path / "cwd"
    working.mkdir()
    beside = sorted(p.name for p in bulk_graph.parent.iterdir())
    run = subprocess.run([str(CLI.resolve()), "query", "-g", str(bulk_graph), "--format", "json", LAST_ROW],
                         capture_output=True, text=True, cwd=working)
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout)["rows"] == [[(ROWS - 1) * 7, f"label-{ROWS - 1}"]]
    assert run.stderr == "1 row(s)\n"
    assert list(empty_temporary_directory.iterdir()) == []
    assert list(working.iterdir()) == []
    assert sorted(p.name for p in bulk_graph.parent.iterdir()) == beside


def test_an_answer_larger_than_the_output_buffers_arrives_whole(bulk_graph, empty_temporary_directory):
    # The program ends as soon as the answer is written: every row must be out by then, through a pipe too.
    run = subprocess.run([str(CLI.resolve()), "query", "-g", str(bulk_graph), "--format", "json",
                          "MATCH (n:Bulk) RETURN n.id, n.label"], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert len(run.stdout) > 1 << 18
    assert sorted(json.loads(run.stdout)["rows"]) == sorted([i, f"label-{i}"] for i in range(ROWS))
    assert run.stderr == f"{ROWS} row(s)\n"
    assert list(empty_temporary_directory.iterdir()) == []


def test_require_fresh_still_refuses_a_graph_without_sidecar(bulk_graph, empty_temporary_directory):
    run = subprocess.run([str(CLI), "query", "-g", str(bulk_graph), "--require-fresh", LAST_ROW],
                         capture_output=True, text=True)
    assert run.returncode == 3
    sidecar = f"{bulk_graph.resolve()}.meta.json"
    assert run.stderr == (f"error: --require-fresh: refusing to query {bulk_graph} \u2014 the graph has no freshness "
                          f"sidecar: {sidecar} is missing, so the source state it was built from is not recorded\n")
    assert list(empty_temporary_directory.iterdir()) == []


def test_a_read_only_server_loads_and_answers_without_writing(bulk_graph, empty_temporary_directory):
    server = Server(["--graph", str(bulk_graph)])
    try:
        result = server.request("tools/call", {"name": "cypher_query", "arguments": {"query": LAST_ROW}})
        assert not result["isError"], result["content"][0]["text"]
        assert result["structuredContent"]["rows"] == [[(ROWS - 1) * 7, f"label-{ROWS - 1}"]]
        assert list(empty_temporary_directory.iterdir()) == []
    finally:
        server.close()
    assert list(empty_temporary_directory.iterdir()) == []
