"""The graph MCP server attaches no write-ahead log: a graph file whose `-wal` sidecar holds intact commits newer
than the file's checkpoint is refused, not served without them. Sidecars are written here frame by frame, with
Python's zlib.crc32 as the checksum oracle.
"""

import struct
import zlib

import pytest

from test_graph_mcp_writes import Server

REFUSAL = (
    "load_graph error: tessel graph open/create failed: the write-ahead log at '{}' holds commits this checkpoint "
    "does not contain, and this open attaches no log \u2014 it would neither replay them nor keep them, and the first "
    "save over this path would strand them in front of a newer checkpoint for a later durable open to replay back "
    "over it. Open the graph through a durable entry point (a durable graph handle, or a Session, at level 'full' or "
    "'normal') to replay them first, or move the sidecar aside first to deliberately discard those commits.")


def frame(lsn, corrupt=False):
    """One commit carrying a single small operation (variant 10, a u32)."""
    payload = bytes([lsn, 1, 10, 5])
    checksum = zlib.crc32(payload) ^ (1 if corrupt else 0)
    return struct.pack("<II", len(payload), checksum) + payload


@pytest.mark.parametrize("frames, refused", [
    pytest.param([], False, id="bare_header"),
    pytest.param([frame(0)], False, id="at_checkpoint"),
    pytest.param([frame(0), frame(3)], True, id="beyond_checkpoint"),
    pytest.param([frame(7, corrupt=True)], False, id="only_a_damaged_frame"),
])
def test_load_graph_refuses_a_log_beyond_the_checkpoint(shop_graph, tmp_path, frames, refused):
    home = tmp_path / "graphs"
    home.mkdir()
    served = home / "served.tsl"
    served.write_bytes(shop_graph.read_bytes())
    other = home / "other.tsl"
    other.write_bytes(shop_graph.read_bytes())
    sidecar = home / "other.tsl-wal"
    log = b"TWAL\x0c" + b"".join(frames)
    sidecar.write_bytes(log)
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
