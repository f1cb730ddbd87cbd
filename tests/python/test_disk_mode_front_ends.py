"""Disk-mode graphs through the front ends: a graph created and written by the graph MCP server (run in-process
by `vantrel._run_mcp_server`) in a disk-mode directory, saved as generations, then opened again by the server and
queried by the command line (`vantrel._run_cli` and the standalone program) gives the rows of the same graph kept
in a `.tsl` file. A directory and a file never change into each other, and no graph is made through a link.
"""

import json
import os
import shutil
import subprocess
import sys

import pytest

from conftest import CLI, PYTHON_TREE, query_graph
from test_graph_mcp_writes import Server

# The server as the Python module runs it: `_run_mcp_server` in a fresh interpreter reading standard input.
MODULE_SERVER = [sys.executable, "-c", "import sys, vantrel; vantrel._run_mcp_server(sys.argv[1:])"]
MODULE_ENV = dict(os.environ, PYTHONPATH=str(PYTHON_TREE))

# Nodes of several property kinds, relationships with properties, a node without properties and a removal, so
# that ids, titles, columns, edge properties and vacant slots all reach the saved files.
FIRST_WRITES = [
    "CREATE (:Function {name: 'parse', loc: 40, ratio: 0.5, pure: true, tags: ['io', 'text']}),"
    " (:Function {name: 'lex', loc: 12, ratio: 1.25, pure: false}),"
    " (:Function {name: 'emit', loc: 7}), (:Module {name: 'core'}), (:Scratch {n: 1}), (:Scratch)",
    "MATCH (a:Function {name: 'parse'}), (b:Function {name: 'lex'}) CREATE (a)-[:CALLS {line: 3}]->(b)",
    "MATCH (a:Function {name: 'lex'}), (b:Function {name: 'emit'}) CREATE (a)-[:CALLS {line: 9, hot: true}]->(b)",
    "MATCH (m:Module), (f:Function) CREATE (m)-[:DEFINES]->(f)",
    "MATCH (s:Scratch) WHERE s.n = 1 DELETE s",
]
# Written after the first save, on the graph opened again: the next generation carries both.
LATER_WRITES = [
    "CREATE (:Function {name: 'tail', loc: 1, ratio: 2.0})",
    "CREATE (:Function {name: 'tip', loc: 2}), (:Module {name: 'extra'})",
    "MATCH (f:Function {name: 'emit'}) SET f.loc = 8, f.note = 'grown'",
    "MATCH (a:Function {name: 'emit'}), (b:Function {name: 'parse'}) CREATE (a)-[:CALLS {line: 1}]->(b)",
    "MATCH (:Module)-[r:DEFINES]->(:Function {name: 'lex'}) DELETE r",
]
QUERIES = [
    "MATCH (f:Function) RETURN f.name, f.loc, f.ratio, f.pure, f.tags, f.note ORDER BY f.name",
    "MATCH (a)-[r:CALLS]->(b) RETURN a.name, b.name, r.line, r.hot ORDER BY r.line",
    "MATCH (m:Module)-[:DEFINES]->(f) WITH m, f ORDER BY f.name RETURN m.name, collect(f.name) AS fs",
    "MATCH (n) RETURN labels(n) AS l, count(*) AS c ORDER BY c, l",
    "MATCH (f:Function) WHERE f.loc > 10 RETURN f.name ORDER BY f.name",
]


def serve(arguments):
    return Server(arguments, command=MODULE_SERVER, env=MODULE_ENV)


def write_and_save(arguments, statements, save_each=False):
    """Runs the statements on a writable server and saves once at the end, or after each statement."""
    server = serve(arguments + ["--writable", "--lease-label", "pytest-disk"])
    try:
        for statement in statements:
            is_error, text = server.cypher(statement)
            assert not is_error, text
            if save_each:
                is_error, text = server.call("save_graph", {})
                assert not is_error, text
        if not save_each:
            is_error, text = server.call("save_graph", {})
            assert not is_error, text
    finally:
        server.close()


def answered_rows(server, queries=QUERIES):
    """The rows the server answers for each query in turn."""
    rows = []
    for query in queries:
        result = server.request("tools/call", {"name": "cypher_query", "arguments": {"query": query}})
        assert not result["isError"], result["content"][0]["text"]
        rows.append(result["structuredContent"]["rows"])
    return rows


def served_rows(graph, queries=QUERIES, options=()):
    server = serve(["--graph", str(graph), *options])
    try:
        return answered_rows(server, queries)
    finally:
        server.close()


def module_cli_rows(graph, query):
    """The rows `_run_cli(["query", ...])` prints, run in a fresh interpreter."""
    code = f"import vantrel\nvantrel._run_cli(['query', '--graph', {str(graph)!r}, '--format', 'json', {query!r}])\n"
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=MODULE_ENV, timeout=60)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)["rows"]


def start_up_failure(arguments):
    run = subprocess.run(MODULE_SERVER + arguments, input="", capture_output=True, text=True, env=MODULE_ENV,
                         timeout=60)
    assert run.returncode != 0
    assert run.stdout == ""
    return run.stderr


@pytest.fixture(scope="module")
def twins(tmp_path_factory):
    """The same writes in a disk-mode directory and in a `.tsl` file, each created by the server: saved once by
    the server that created it, then by a server that opened it, after each of its statements (a session's
    later saves start from the generation its earlier ones published)."""
    home = tmp_path_factory.mktemp("twins")
    root, file = home / "disk_graph", home / "memory.tsl"
    for path, mode in ((root, "disk"), (file, "memory")):
        made_and_written_again(path, mode)
    return root, file


def made_and_written_again(path, mode):
    """A graph created in `mode` with the first writes and saved, then opened again without a mode (in the mode
    it was saved in) and saved after each of the later writes."""
    write_and_save(["--graph", str(path), "--storage", mode], FIRST_WRITES)
    write_and_save(["--graph", str(path)], LATER_WRITES, save_each=True)


def test_the_created_root_is_a_directory_of_published_generations(twins):
    root, _ = twins
    assert root.is_dir()
    assert (root / "CURRENT").is_file()
    # The live generation CURRENT names is a complete one: the disk graph's record and the container's.
    live = root / "generations" / (root / "CURRENT").read_text().strip().split("/")[-1]
    assert (live / "disk_graph_meta.json").is_file()
    assert (live / "metadata.json").is_file()
    assert not [name for name in os.listdir(root / "generations") if name.startswith(".stage-")]


@pytest.mark.parametrize("query", QUERIES)
def test_the_command_line_reads_the_disk_root_as_the_file(twins, query):
    root, file = twins
    expected = query_graph(file, query)
    assert expected, query
    assert query_graph(root, query) == expected
    assert module_cli_rows(root, query) == expected


def test_the_server_serves_the_disk_root_as_the_file(twins):
    root, file = twins
    assert served_rows(root) == served_rows(file)


def test_saves_of_new_nodes_alone_keep_every_generation_whole(tmp_path):
    # A save of nothing but new nodes seals them into a segment beside the published ones; each such save of a
    # session must still publish the columns of every node.
    root = tmp_path / "sealed"
    write_and_save(["--graph", str(root), "--storage", "disk"],
                   ["CREATE (:Note {text: 'a', n: 1})", "CREATE (:Note {text: 'b'})", "CREATE (:Note {text: 'c', n: 3})"],
                   save_each=True)
    assert query_graph(root, "MATCH (x:Note) RETURN x.text, x.n ORDER BY x.text") == [["a", 1], ["b", None], ["c", 3]]


def test_a_node_placed_in_a_freed_slot_below_its_types_saved_nodes_keeps_the_root_openable(tmp_path):
    # The Tool's node frees slot 0 and the save publishes the Note in slot 1; the next Note takes slot 0, so the
    # Note type lists slot 1 from the file and then slot 0, which the next save must write in ascending order.
    root = tmp_path / "reused"
    write_and_save(["--graph", str(root), "--storage", "disk"],
                   ["CREATE (:Tool {n: 0})", "CREATE (:Note {n: 1})", "MATCH (t:Tool) DELETE t"])
    write_and_save(["--graph", str(root)], ["CREATE (:Note {n: 2})"])
    assert query_graph(root, "MATCH (x:Note) RETURN x.n ORDER BY x.n") == [[1], [2]]
    assert served_rows(root, ["MATCH (x:Note) RETURN count(x)"]) == [[[2]]]


def test_create_graph_in_disk_mode_through_the_tool(tmp_path):
    home = tmp_path / "graphs"
    home.mkdir()
    anchor = home / "anchor.tsl"
    write_and_save(["--graph", str(anchor), "--storage", "memory"], ["CREATE (:Anchor)"])
    server = serve(["--graph", str(anchor), "--writable", "--lease-label", "pytest-disk"])
    try:
        assert server.call("create_graph", {"path": str(home / "made"), "storage": "disk"}) == (
            False, f"Created empty graph at {home / 'made'} (active).")
        is_error, text = server.cypher(FIRST_WRITES[0])
        assert not is_error, text
        is_error, text = server.call("save_graph", {})
        assert not is_error, text
        # Mapped storage, like memory storage, writes nothing before its first save.
        assert server.call("create_graph", {"path": str(home / "other"), "storage": "mapped"}) == (
            False, f"Created empty graph at {home / 'other'} (active).")
    finally:
        server.close()
    assert not (home / "other").exists()
    assert query_graph(home / "made", "MATCH (f:Function) RETURN count(f)") == [[3]]


CONVERSION_TAIL = {
    "from_disk": "': the directory *is* the graph (CSR + mmap), not a payload a portable backend could adopt. Open a "
                 "`.tsl` file rather than a disk-graph directory, or export the data and rebuild it in the mode you "
                 "want.",
    "to_disk": "' graph cannot be converted to disk mode in place: a disk graph is a directory, not a file, and "
               "nothing converts one into the other. Create the directory graph directly (storage mode 'disk' on a "
               "new directory) and load the data into it.",
}


@pytest.mark.parametrize("which, mode, message", [
    ("root", "memory", "this graph is a disk-mode directory, which cannot be converted to 'memory"
                       + CONVERSION_TAIL["from_disk"]),
    ("file", "disk", "a 'memory" + CONVERSION_TAIL["to_disk"]),
    ("root", "mapped", "this graph is a disk-mode directory, which cannot be converted to 'mapped"
                       + CONVERSION_TAIL["from_disk"]),
    ("root", "Disk", "Unknown storage mode 'Disk'. Expected 'memory', 'mapped', or 'disk'."),
], ids=["disk_root_as_memory", "file_as_disk", "mapped", "unknown_word"])
def test_a_graph_never_changes_between_file_and_directory_at_start_up(twins, which, mode, message):
    root, file = twins
    path = root if which == "root" else file
    before = (root / "CURRENT").read_bytes(), file.read_bytes()
    assert message in start_up_failure(["--graph", str(path), "--storage", mode])
    assert ((root / "CURRENT").read_bytes(), file.read_bytes()) == before


def test_a_directory_that_is_no_disk_root_is_refused_by_the_command_line(tmp_path):
    (tmp_path / "plain").mkdir()
    run = subprocess.run([str(CLI), "query", "--graph", str(tmp_path / "plain"), "MATCH (n) RETURN n"],
                         capture_output=True, text=True)
    assert run.returncode != 0
    assert "Directory does not contain a valid disk graph (missing disk_graph_meta.json)" in run.stderr, run.stderr
    assert os.listdir(tmp_path / "plain") == []


@pytest.mark.parametrize("target_exists", [True, False], ids=["link_to_directory", "dangling_link"])
def test_no_disk_graph_is_created_through_a_link(tmp_path, target_exists):
    target = tmp_path / "elsewhere"
    if target_exists:
        target.mkdir()
    link = tmp_path / "graph"
    link.symlink_to(target)
    # A link to a directory is read as one; a dangling link is a path where nothing may be created.
    if target_exists:
        message = start_up_failure(["--graph", str(link), "--storage", "disk"])
        assert "Directory does not contain a valid disk graph (missing disk_graph_meta.json)" in message, message
        assert os.listdir(target) == []
    else:
        message = start_up_failure(["--graph", str(link), "--storage", "disk"])
        assert f"Failed to create disk graph at '{link}': it is a symbolic link" in message, message
        assert not target.exists()


# Far more records than a budget of 16 per table keeps, so that every whole-graph read below lets records go
# and reads them again while the front end answers.
BUDGET_WRITES = [
    "UNWIND range(0, 199) AS i CREATE (:Function {name: 'f' + toString(i), n: i})",
    "UNWIND range(1, 4) AS k MATCH (a:Function), (b:Function) WHERE b.n = (a.n * 7 + k) % 200"
    " CREATE (a)-[:CALLS {line: a.n * 10 + k}]->(b)",
]
BUDGET_QUERIES = [
    "MATCH (a)-[r:CALLS]->(b) RETURN a.name, r.line, b.name ORDER BY r.line",
    "MATCH (a:Function)-[r]->(b) RETURN a.n % 7 AS g, count(r), sum(r.line), max(b.name) ORDER BY g",
    "MATCH (a)-[r]->(b)-[s]->(c) WHERE s.line % 7 = 0 RETURN a.n, r.line, c.n ORDER BY a.n, r.line, c.n",
]

# Each reads every record and answers few rows, so that the server's answer holds them all.
SERVED_BUDGET_QUERIES = [
    "MATCH (a:Function)-[r]->(b) RETURN count(r), sum(r.line), sum(a.n * b.n), min(b.name), max(a.name)",
    "MATCH (a)-[r]->(b)-[s]->(c) WHERE s.line % 7 = 0 RETURN count(*), sum(a.n + r.line + c.n)",
]


@pytest.fixture(scope="module")
def budget_root(tmp_path_factory):
    root = tmp_path_factory.mktemp("budget") / "calls"
    write_and_save(["--graph", str(root), "--storage", "disk"], BUDGET_WRITES)
    return root


def cli_rows_with(graph, query, *options):
    run = subprocess.run([str(CLI), "query", "--graph", str(graph), "--format", "json", *options, query],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)["rows"]


@pytest.mark.parametrize("query", BUDGET_QUERIES)
def test_a_small_record_budget_answers_every_front_end_as_keeping_every_record(budget_root, query):
    kept = cli_rows_with(budget_root, query, "--record-budget", "0")
    assert kept, query
    assert cli_rows_with(budget_root, query, "--record-budget", "16") == kept
    assert cli_rows_with(budget_root, query) == kept


def test_the_server_serves_a_root_under_a_small_record_budget(budget_root):
    def rows(budget):
        return served_rows(budget_root, SERVED_BUDGET_QUERIES, ["--record-budget", budget])
    kept = rows("0")
    assert all(kept), kept
    assert rows("16") == kept


@pytest.mark.parametrize("value, message", [("12x", "invalid digit found in string"),
                                            ("-5", "invalid digit found in string"),
                                            ("18446744073709551616", "number too large to fit in target type")],
                         ids=["not_a_number", "negative", "too_large"])
def test_a_record_budget_that_is_no_count_is_refused(budget_root, value, message):
    expected = f"invalid value '{value}' for '--record-budget <RECORDS>': {message}"
    run = subprocess.run([str(CLI), "query", "--graph", str(budget_root), f"--record-budget={value}",
                          "MATCH (n) RETURN count(n)"], capture_output=True, text=True)
    assert run.returncode == 2
    assert expected in run.stderr, run.stderr
    assert expected in start_up_failure(["--graph", str(budget_root), f"--record-budget={value}"])


# A pipe in place of any file of the live generation (or of CURRENT) never holds a reader: the command line ends
# with the error that names the file as no regular file, or, for a file the query needs not (an index it can do
# without), with the rows of the intact root. A pipe in place of the completion marker leaves the generation
# incomplete.
def test_a_pipe_in_place_of_any_file_of_a_root_blocks_no_reader(twins, tmp_path):
    root, _ = twins
    query = "MATCH (n:Function)-[r:CALLS]->(m) RETURN n.name, r.line, m.name ORDER BY r.line"
    intact = query_graph(root, query)
    live = root / "generations" / (root / "CURRENT").read_text().strip()
    files = [root / "CURRENT"] + sorted(p for p in live.rglob("*") if p.is_file())
    assert len(files) > 10, files
    outcomes = {}
    for number, path in enumerate(files):
        copy = tmp_path / f"root{number}"
        shutil.copytree(root, copy)
        target = copy / path.relative_to(root)
        target.unlink()
        os.mkfifo(target)
        run = subprocess.run([str(CLI), "query", "--graph", str(copy), "--timeout", "5", "--format", "json", query],
                             capture_output=True, text=True, timeout=120)
        if run.returncode == 0:
            outcomes[path.name] = "rows" if json.loads(run.stdout)["rows"] == intact else run.stdout
        elif path.name == "metadata.json":
            outcomes[path.name] = "incomplete" if "incomplete or missing generation" in run.stderr else run.stderr
        else:
            outcomes[path.name] = "refused" if f"{target.name}': not a regular file" in run.stderr or (
                "not a regular file" in run.stderr and str(target) in run.stderr) else run.stderr
    unexpected = {name: outcome for name, outcome in outcomes.items() if outcome not in ("rows", "refused", "incomplete")}
    assert unexpected == {}, unexpected
    # The files every open reads are refused, not read past.
    for name in ("CURRENT", "seg_manifest.json", "disk_graph_meta.json", "edge_prop_heap.bin", "type_indices.bin"):
        assert outcomes[name] == "refused", (name, outcomes)
    assert any(outcomes[p.name] == "refused" for p in files if p.parent.name == "type_columns"), outcomes
