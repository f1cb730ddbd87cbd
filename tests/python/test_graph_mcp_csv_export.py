"""The CSV export of `cypher_query` through a real stdio MCP session: with the manifest's csv_http_server
listening, a FORMAT CSV statement answers a note naming the written file and its URL, and the URL serves exactly
the CSV the command line gives for the same statement, past the inline cap; without the manifest the same
statement answers its CSV inline; a csv_http_server block the start-up cannot parse stops it.
"""

import os
import re
import socket
import subprocess
import urllib.request

import pytest

from conftest import BUILD_DIR, CLI
from test_graph_mcp_writes import Server

SERVER = BUILD_DIR / "bin" / "tessel-mcp-server"
NOTE = re.compile(r"\AFORMAT CSV: (\d+) row\(s\) written to (\S+)\nFetch with: curl (http://127\.0\.0\.1:(\d+)/(\S+))\n")

# One statement past the 200-row inline cap with cells that need quoting, and one over the built graph.
STATEMENTS = [
    ("UNWIND range(1, 250) AS i RETURN i, 'a,\"b\"' + toString(i) AS quoted FORMAT CSV", 250),
    ("MATCH (n:Function) RETURN n.name AS name ORDER BY name FORMAT CSV", None),
]


@pytest.fixture
def served(shop_graph, tmp_path):
    path = tmp_path / "served.tsl"
    path.write_bytes(shop_graph.read_bytes())
    return path


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write_manifest(graph, block):
    manifest = graph.with_name("served_mcp.yaml")
    manifest.write_text("extensions:\n  csv_http_server:\n" + block)
    os.chmod(manifest, 0o644)  # the server uses a found manifest only when no one else may write it
    return manifest


def cli_csv(graph, statement):
    text = statement.removesuffix(" FORMAT CSV")
    run = subprocess.run([str(CLI), "query", "-g", str(graph), "--format", "csv", text], capture_output=True,
                         check=False)
    assert run.returncode == 0, run.stderr.decode()
    return run.stdout.decode("utf-8")


def inline_csv(graph, statement):
    """The CSV body the server answers inline without a manifest, the footer cut off."""
    server = Server(["--graph", str(graph)])
    try:
        is_error, text = server.cypher(statement)
    finally:
        server.close()
    assert not is_error, text
    return text.split("\n\n— active graph: ")[0]


def export(graph, statement):
    """The note's parts, the fetched body and the structured answer of one FORMAT CSV call with the export on."""
    server = Server(["--graph", str(graph)])
    try:
        result = server.request("tools/call", {"name": "cypher_query", "arguments": {"query": statement}})
        text = result["content"][0]["text"]
        assert not result["isError"], text
        note = NOTE.match(text)
        assert note, text
        with urllib.request.urlopen(note.group(3), timeout=30) as response:
            assert response.status == 200
            fetched = response.read().decode("utf-8")
    finally:
        server.close()
    return note.groups(), fetched, result["structuredContent"]


@pytest.mark.parametrize("statement, rows", STATEMENTS, ids=["past_inline_cap", "graph_rows"])
def test_format_csv_is_written_and_served_whole(served, tmp_path, statement, rows):
    port = free_port()
    export_dir = tmp_path / "exports" / "nested"
    write_manifest(served, f"    port: {port}\n    dir: {export_dir}\n")
    (count, path, _, served_port, name), fetched, structured = export(served, statement)
    assert int(served_port) == port
    assert re.fullmatch(r"tessel-[0-9a-f]+-[0-9a-f]+\.csv", name), name
    assert path == str(export_dir / name)
    expected = cli_csv(served, statement)
    assert fetched == expected
    assert int(count) == len(expected.splitlines()) - 1
    if rows is not None:
        assert int(count) == rows
    assert open(path, encoding="utf-8").read() == expected
    # The note stands in place of the capped body, so the text holds none of the rows.
    assert structured["representation"]["text_complete"] is False


def test_fetched_rows_match_the_inline_answer_without_manifest(served, tmp_path):
    statement = STATEMENTS[1][0]
    inline = inline_csv(served, statement)
    write_manifest(served, f"    port: {free_port()}\n    dir: {tmp_path / 'out'}\n")
    _, fetched, _ = export(served, statement)
    assert fetched == inline


def test_unwritable_directory_falls_back_to_inline(served, tmp_path):
    blocker = tmp_path / "blocker"
    blocker.write_text("a file where the export directory should be")
    inline = inline_csv(served, STATEMENTS[1][0])
    write_manifest(served, f"    port: {free_port()}\n    dir: {tmp_path / 'out'}\n")
    server = Server(["--graph", str(served)])
    try:
        # The server created its directory at start-up; swap it for a file so that writing fails.
        (tmp_path / "out").rmdir()
        os.rename(blocker, tmp_path / "out")
        is_error, text = server.cypher(STATEMENTS[1][0])
    finally:
        server.close()
    assert not is_error, text
    assert text.split("\n\n— active graph: ")[0] == inline


def test_unparsable_block_stops_start_up(served):
    write_manifest(served, "    port: 70000\n")
    run = subprocess.run([str(SERVER), "--graph", str(served)], input="", capture_output=True, text=True, timeout=60)
    assert run.returncode != 0
    assert ("tessel-mcp-server start-up failed: extensions.csv_http_server parse failed: "
            "csv_http_server.port must fit in u16") in run.stderr
    assert run.stdout == ""


# Full mode writes every row into the text too, as a row table does past its 15 rows: an inline CSV past its
# 200 rows is then the whole CSV, as the command line gives it, with no truncation notice.
@pytest.mark.parametrize("program", ["tessel-mcp-server", "vantrel-mcp"])
def test_full_mode_gives_an_inline_csv_every_row(served, program):
    statement = STATEMENTS[0][0]
    server = Server(["--graph", str(served)], command=[str(BUILD_DIR / "bin" / program)])
    try:
        result = server.request("tools/call", {"name": "cypher_query",
                                               "arguments": {"query": statement, "_response": {"mode": "full"}}})
    finally:
        server.close()
    text = result["content"][0]["text"]
    assert not result["isError"], text
    assert text.split("\n\n— active graph: ")[0] == cli_csv(served, statement)
    representation = result["structuredContent"]["representation"]
    assert (representation["text_complete"], representation["text_rows"]) == (True, 250)
