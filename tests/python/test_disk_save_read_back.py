"""A disk-mode graph served with `--writable` whose save publishes a generation that this server then fails to
read back (its files are unreadable to the server alone, through a preload library): the save is answered as the
save it was, the session's next write and save go through, and a fresh process reads every write of the session.
"""

import os

import pytest

from conftest import BUILD_DIR
from test_graph_mcp_writes import Server

SERVER = [str(BUILD_DIR / "bin" / "tessel-mcp-server")]
PRELOAD = BUILD_DIR / "tests" / "failing_open.so"


def checked(server, statement):
    is_error, text = server.cypher(statement)
    assert not is_error, text
    return text


def ids(server):
    result = server.request("tools/call", {"name": "cypher_query",
                                           "arguments": {"query": "MATCH (n:A) RETURN n.id ORDER BY n.id"}})
    assert not result["isError"], result
    return [row[0] for row in result["structuredContent"]["rows"]]


def generations(root):
    return sorted(os.listdir(root / "generations"))


@pytest.fixture
def saved_root(tmp_path):
    root = tmp_path / "root"
    server = Server(["--graph", str(root), "--storage", "disk", "--writable", "--lease-label", "pytest"],
                    command=SERVER)
    try:
        checked(server, "CREATE (:A {id: 1})")
        is_error, text = server.call("save_graph", {})
        assert not is_error, text
    finally:
        server.close()
    return root


# The files the open of a generation reads first.
UNREADABLE = ["seg_manifest.json", "disk_graph_meta.json"]
READ_BACK_WARNING = (" Warning: the new generation was published, but this process could not read it back, so it goes "
                     "on serving the graph it held; its next save writes that graph again. Call "
                     "save_graph(force=true) to write it again now.")
# What the session does after that save: another write and a save, or the forced save the answer names.
THEN = {
    "a write and a save": (["CREATE (:A {id: 3})"], {}, "(3 nodes, 0 edges)", [1, 2, 3]),
    "a forced save": ([], {"force": True}, "(2 nodes, 0 edges)", [1, 2]),
}


@pytest.mark.parametrize("then", THEN)
@pytest.mark.parametrize("unreadable", UNREADABLE)
def test_a_save_whose_generation_does_not_read_back_leaves_the_server_able_to_save(saved_root, unreadable, then):
    root = saved_root
    statements, arguments, counts, expected = THEN[then]
    published = "gen_%020d" % (int(generations(root)[-1][len("gen_"):]) + 1)
    env = dict(os.environ, LD_PRELOAD=str(PRELOAD), FAILING_OPEN_MATCH=f"{published}/{unreadable}")
    server = Server(["--graph", str(root), "--writable", "--lease-label", "pytest"], command=SERVER, env=env)
    try:
        checked(server, "CREATE (:A {id: 2})")
        is_error, text = server.call("save_graph", {})
        assert not is_error, text
        assert text.startswith(f"Saved {root} (2 nodes, 0 edges).{READ_BACK_WARNING}"), text
        assert generations(root)[-1] == published
        assert (root / "CURRENT").read_text().strip().endswith(published)
        # The session goes on: what it does next is saved.
        for statement in statements:
            checked(server, statement)
        is_error, text = server.call("save_graph", arguments)
        assert not is_error, text
        assert text.startswith(f"Saved {root} {counts}."), text
        assert "Warning" not in text, text
        assert ids(server) == expected
    finally:
        server.close()
    assert generations(root)[-1] > published
    reopened = Server(["--graph", str(root)], command=SERVER)
    try:
        assert ids(reopened) == expected
    finally:
        reopened.close()
