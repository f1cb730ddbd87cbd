"""The write ceiling of a disk-mode graph served by `tessel-mcp-server`: what a write statement makes the server
hold on a graph opened from its saved generation counts against `--max-write-bytes`, including the records its
reads place and the records and arrays it copies out of what the saved generation and the served graph share. A
statement past the ceiling is refused naming the option and leaves the graph as it was; the same statement fits
the same ceiling on the same graph held in memory. A save that runs out of memory answers an error, publishes
nothing and leaves nothing staged.
"""

import os

import pytest

from conftest import BUILD_DIR
from test_graph_mcp_writes import Server

SERVER = [str(BUILD_DIR / "bin" / "tessel-mcp-server")]
NODES = 20000
CEILING_TEXT = "Cypher execution error: The write statement would add more than "
OPTION_TEXT = "or raise the ceiling with --max-write-bytes BYTES."


def checked(server, statement):
    is_error, text = server.cypher(statement)
    assert not is_error, text
    return text


def count(server, statement):
    result = server.request("tools/call", {"name": "cypher_query", "arguments": {"query": statement}})
    assert not result["isError"], result
    return result["structuredContent"]["rows"][0][0]


def saved_in_both_modes(work, statements):
    """The graph the statements write, saved as a disk-mode directory and as a .tsl file."""
    graphs = {"disk": work / "root", "memory": work / "graph.tsl"}
    for storage, path in graphs.items():
        server = Server(["--graph", str(path), "--storage", storage, "--writable", "--lease-label", "pytest"],
                        command=SERVER)
        try:
            for statement in statements:
                checked(server, statement)
            is_error, text = server.call("save_graph", {})
            assert not is_error, text
        finally:
            server.close()
    return graphs


@pytest.fixture(scope="module")
def saved_graphs(tmp_path_factory):
    """The same nodes saved as a disk-mode directory and as a .tsl file."""
    return saved_in_both_modes(tmp_path_factory.mktemp("disk_ceiling"), [
        f"UNWIND range(1, {NODES}) AS i CREATE (:F {{id: i, name: 'f' + toString(i)}})",
        f"UNWIND range(1, {NODES - 1}) AS i MATCH (a:F {{id: i}}), (b:F {{id: i + 1}}) CREATE (a)-[:NEXT]->(b)"])


# Each statement charges a few bytes per node (relationship) for what it sets; on the disk graph it also copies
# every record it sets (and the arrays the write reaches) out of what the saved generation and the served graph
# share. The ceiling is a small multiple of the charge alone.
WRITES = [
    ("a property on every node", "MATCH (n:F) SET n.flag = 1", 64 * NODES,
     "MATCH (n:F) WHERE n.flag IS NOT NULL RETURN count(n)", NODES),
    ("a property on every relationship", "MATCH ()-[r:NEXT]->() SET r.flag = 1", 96 * NODES,
     "MATCH ()-[r:NEXT]->() WHERE r.flag IS NOT NULL RETURN count(r)", NODES - 1),
]


@pytest.mark.parametrize("name, statement, ceiling, written, everything", WRITES, ids=[w[0] for w in WRITES])
def test_what_a_disk_write_copies_counts_against_the_ceiling(saved_graphs, name, statement, ceiling, written,
                                                             everything):
    server = Server(["--graph", str(saved_graphs["disk"]), "--writable", "--lease-label", "pytest",
                     "--max-write-bytes", str(ceiling)], command=SERVER)
    try:
        is_error, text = server.cypher(statement)
        assert is_error, text
        assert text.startswith(f"{CEILING_TEXT}{ceiling} bytes to the graph "), text
        assert OPTION_TEXT in text
        assert count(server, written) == 0
        assert count(server, "MATCH (n:F) RETURN count(n)") == NODES
    finally:
        server.close()


@pytest.mark.parametrize("name, statement, ceiling, written, everything", WRITES, ids=[w[0] for w in WRITES])
def test_the_same_write_fits_the_ceiling_in_memory(saved_graphs, name, statement, ceiling, written, everything):
    server = Server(["--graph", str(saved_graphs["memory"]), "--writable", "--lease-label", "pytest",
                     "--max-write-bytes", str(ceiling)], command=SERVER)
    try:
        checked(server, statement)
        assert count(server, written) == everything
    finally:
        server.close()


# Calls from every node to a node far from it, each end looked up by id: on a disk graph whose record budget is
# small every lookup makes its record anew, and what the write made stays held until it ends.
SCATTERED_CALLS = (f"UNWIND range(1, {NODES}) AS i MATCH (a:F {{id: i}}), (b:F {{id: (i * 7919) % {NODES} + 1}}) "
                   "CREATE (a)-[:CALLS]->(b)")
SCATTERED_CEILING = 8 << 20


@pytest.mark.parametrize("storage, refused", [("disk", True), ("memory", False)])
def test_the_records_a_disk_write_reads_count_against_the_ceiling(saved_graphs, storage, refused):
    server = Server(["--graph", str(saved_graphs[storage]), "--writable", "--lease-label", "pytest",
                     "--record-budget", "256", "--max-write-bytes", str(SCATTERED_CEILING)], command=SERVER)
    try:
        is_error, text = server.cypher(SCATTERED_CALLS)
        assert is_error == refused, text
        if refused:
            assert text.startswith(f"{CEILING_TEXT}8 MiB to the graph "), text
            assert OPTION_TEXT in text
        assert count(server, "MATCH ()-[r:CALLS]->() RETURN count(r)") == (0 if refused else NODES)
    finally:
        server.close()


PRELOAD = BUILD_DIR / "tests" / "throwing_new.so"


@pytest.fixture
def disk_root_with_removable_nodes(tmp_path):
    root = tmp_path / "root"
    server = Server(["--graph", str(root), "--storage", "disk", "--writable", "--lease-label", "pytest"],
                    command=SERVER)
    try:
        checked(server, f"UNWIND range(1, {NODES}) AS i CREATE (:F {{id: i}})")
        checked(server, "UNWIND range(1, 3) AS i CREATE (:G {id: i})")
        is_error, text = server.call("save_graph", {})
        assert not is_error, text
    finally:
        server.close()
    return root


# A few calls between nodes found by id on a root whose nodes no lookup ever found: after the first lookup,
# which scans, the lookups build the type's id index, which the graph keeps for the lookups after them. At this
# ceiling what the write copies fits; the index it builds beside it does not.
INDEXED_CEILING = 1200000


@pytest.mark.parametrize("ceiling, refused", [(INDEXED_CEILING, True), (4 * INDEXED_CEILING, False)])
def test_the_id_index_a_disk_write_builds_counts_against_the_ceiling(disk_root_with_removable_nodes, tmp_path,
                                                                     ceiling, refused):
    csv = tmp_path / "calls.csv"
    csv.write_text("a,b\n1,2\n2,3\n3,4\n4,5\n")
    server = Server(["--graph", str(disk_root_with_removable_nodes), "--writable", "--lease-label", "pytest",
                     "--allow-csv-import", str(tmp_path), "--max-write-bytes", str(ceiling)], command=SERVER)
    try:
        is_error, text = server.cypher(f"LOAD CSV WITH HEADERS FROM 'file://{csv}' AS r "
                                       "MATCH (a:F {id: toInteger(r.a)}), (b:F {id: toInteger(r.b)}) "
                                       "CREATE (a)-[:CALLS]->(b)")
        assert is_error == refused, text
        if refused:
            assert text.startswith(f"{CEILING_TEXT}{ceiling} bytes to the graph "), text
            assert OPTION_TEXT in text
        assert count(server, "MATCH (a:F)-[r:CALLS]->(b:F) RETURN count(r)") == (0 if refused else 4)
    finally:
        server.close()


def test_a_save_that_runs_out_of_memory_is_an_error_that_publishes_nothing(disk_root_with_removable_nodes):
    root = disk_root_with_removable_nodes
    before = sorted(os.listdir(root / "generations"))
    # Requests of a megabyte or more fail on the server's workers: the removal fits, the whole save it forces
    # (a removed node leaves the saved arrays to be written again) does not.
    env = dict(os.environ, LD_PRELOAD=str(PRELOAD), THROWING_NEW_FROM_BYTES=str(1 << 20),
               THROWING_NEW_OFF_MAIN_THREAD="1")
    server = Server(["--graph", str(root), "--writable", "--lease-label", "pytest"], command=SERVER, env=env)
    try:
        checked(server, "MATCH (n:G) DETACH DELETE n")
        result = server.request("tools/call", {"name": "save_graph", "arguments": {}})
        assert result["isError"], result
        assert result["content"][0]["text"].startswith(
            f"save_graph error: Failed to save disk graph at '{root}': the save ran out of memory, so nothing was published: the "
            "graph keeps its unsaved changes and the directory stays at the generation saved last. Free memory "
            "and save again."), result
        # The served graph still holds the removal, and goes on answering.
        assert count(server, "MATCH (n:G) RETURN count(n)") == 0
        assert count(server, "MATCH (n:F) RETURN count(n)") == NODES
    finally:
        server.close()
    # Nothing was published and nothing staged is left behind.
    assert sorted(os.listdir(root / "generations")) == before
    reopened = Server(["--graph", str(root)], command=SERVER)
    try:
        assert count(reopened, "MATCH (n:G) RETURN count(n)") == 3
    finally:
        reopened.close()


# Each key a write adds to a type is a column with a cell for every row of the type, not only for the rows it
# sets: a map of many new keys set on a few nodes of a type of many rows makes the server hold keys x rows
# cells, though the values themselves are a few bytes each.
WIDE_ROWS = 1000
WIDE_KEYS = 5000
WIDE_SET = ("MATCH (n:W) WHERE n.id < 3 SET n += $map")


@pytest.fixture(scope="module")
def wide_graphs(tmp_path_factory):
    return saved_in_both_modes(tmp_path_factory.mktemp("wide_ceiling"),
                               [f"UNWIND range(0, {WIDE_ROWS - 1}) AS i CREATE (:W {{id: i}})"])


@pytest.mark.parametrize("storage", ["disk", "memory"])
@pytest.mark.parametrize("ceiling, refused", [(4 << 20, True), (512 << 20, False)])
def test_the_cells_of_the_columns_a_write_adds_count_against_the_ceiling(wide_graphs, storage, ceiling, refused):
    server = Server(["--graph", str(wide_graphs[storage]), "--writable", "--lease-label", "pytest",
                     "--max-write-bytes", str(ceiling)], command=SERVER)
    try:
        keys_of_one = "MATCH (n:W {id: 0}) RETURN size(keys(n))"
        before = count(server, keys_of_one)
        keys = {f"k{k}": "v" for k in range(WIDE_KEYS)}
        result = server.request("tools/call", {"name": "cypher_query",
                                               "arguments": {"query": WIDE_SET, "params": {"map": keys}}})
        text = result["content"][0]["text"]
        assert result["isError"] == refused, text
        if refused:
            assert text.startswith(f"{CEILING_TEXT}4 MiB to the graph "), text
            assert OPTION_TEXT in text
        assert count(server, keys_of_one) == before + (0 if refused else WIDE_KEYS)
    finally:
        server.close()
