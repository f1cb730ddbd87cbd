"""The graph MCP server and the command line attach no write-ahead log: a graph file whose `-wal` sidecar holds
intact commits newer than the file's checkpoint is refused, not served without them, and a save does not replace
a file whose sidecar holds commits the new file would strand. Sidecars are written here frame by frame, with
Python's zlib.crc32 as the checksum oracle.
"""

import struct
import subprocess
import zlib

import pytest

from conftest import CLI
from test_graph_mcp_writes import Server

GUARD = (
    "the write-ahead log at '{}' holds commits this checkpoint does not contain, and this open attaches no log "
    "\u2014 it would neither replay them nor keep them, and the first save over this path would strand them in front "
    "of a newer checkpoint for a later durable open to replay back over it. Open the graph through a durable entry "
    "point (a durable graph handle, or a Session, at level 'full' or 'normal') to replay them first, or move the "
    "sidecar aside first to deliberately discard those commits.")
REFUSAL = "load_graph error: tessel graph open/create failed: " + GUARD
STRANDED = (
    "the write-ahead log at '{}' holds commits its destination checkpoint does not contain; open that destination "
    "at level 'full' or 'normal' to recover them before save-as, or move the sidecar aside first to deliberately "
    "discard those commits.")


def frame(lsn, corrupt=False):
    """One commit carrying a single small operation (variant 10, a u32)."""
    payload = bytes([lsn, 1, 10, 5])
    checksum = zlib.crc32(payload) ^ (1 if corrupt else 0)
    return struct.pack("<II", len(payload), checksum) + payload


SIDECARS = [
    pytest.param([], False, id="bare_header"),
    pytest.param([frame(0)], False, id="at_checkpoint"),
    pytest.param([frame(0), frame(3)], True, id="beyond_checkpoint"),
    pytest.param([frame(7, corrupt=True)], False, id="only_a_damaged_frame"),
]


def served_and_other(shop_graph, tmp_path, frames):
    """Two copies of the shop graph in a graph directory, the server's and another whose sidecar holds `frames`;
    returns the two paths, the sidecar's and the log's bytes."""
    home = tmp_path / "graphs"
    home.mkdir()
    served = home / "served.tsl"
    served.write_bytes(shop_graph.read_bytes())
    other = home / "other.tsl"
    other.write_bytes(shop_graph.read_bytes())
    sidecar = home / "other.tsl-wal"
    log = b"TWAL\x0c" + b"".join(frames)
    sidecar.write_bytes(log)
    return served, other, sidecar, log


@pytest.mark.parametrize("frames, refused", SIDECARS)
def test_load_graph_refuses_a_log_beyond_the_checkpoint(shop_graph, tmp_path, frames, refused):
    served, other, sidecar, log = served_and_other(shop_graph, tmp_path, frames)
    server = Server(["--graph", str(served), "--writable", "--lease-label", "pytest-wal"])
    try:
        is_error, text = server.call("load_graph", {"path": str(other)})
    finally:
        server.close()
    if refused:
        assert (is_error, text) == (True, REFUSAL.format(other.resolve().parent / "other.tsl-wal"))
    else:
        assert not is_error, text
        assert text.startswith(f"Loaded {other}")
    assert sidecar.read_bytes() == log  # the check only reads the log


@pytest.mark.parametrize("frames, refused", SIDECARS)
def test_the_command_line_refuses_a_log_beyond_the_checkpoint(shop_graph, tmp_path, frames, refused):
    graph = tmp_path / "graph.tsl"
    graph.write_bytes(shop_graph.read_bytes())
    sidecar = tmp_path / "graph.tsl-wal"
    log = b"TWAL\x0c" + b"".join(frames)
    sidecar.write_bytes(log)
    run = subprocess.run([str(CLI), "query", "-g", str(graph), "RETURN 1 AS one"], capture_output=True, text=True,
                         timeout=120)
    if refused:
        assert (run.returncode, run.stdout) == (1, "")
        assert run.stderr == f"error: could not load graph artifact {graph}: " + GUARD.format(sidecar) + "\n"
    else:
        assert run.returncode == 0, run.stderr
    assert sidecar.read_bytes() == log


@pytest.mark.parametrize("frames, refused, log_after", [
    pytest.param([], False, b"TWAL\x0c", id="bare_header_left_alone"),
    pytest.param([frame(0)], False, b"TWAL\x0c", id="commits_in_the_checkpoint_start_over"),
    pytest.param([frame(0), frame(3)], True, None, id="beyond_checkpoint"),
    pytest.param([frame(7, corrupt=True)], False, b"TWAL\x0c" + frame(7, corrupt=True), id="only_a_damaged_frame"),
])
def test_save_as_over_a_log_beyond_the_destination_checkpoint_is_refused(shop_graph, tmp_path, frames, refused,
                                                                         log_after):
    served, target, sidecar, log = served_and_other(shop_graph, tmp_path, frames)
    server = Server(["--graph", str(served), "--writable", "--lease-label", "pytest-wal"])
    try:
        assert not server.cypher("CREATE (:Note {text: 'new'})")[0]
        is_error, text = server.call("save_graph_as", {"path": target.name})
    finally:
        server.close()
    if refused:
        assert is_error
        assert STRANDED.format(target.resolve().parent / sidecar.name) in text, text
        assert target.read_bytes() == shop_graph.read_bytes()
        assert sidecar.read_bytes() == log
    else:
        assert not is_error, text
        assert target.read_bytes() != shop_graph.read_bytes()
        assert sidecar.read_bytes() == log_after
