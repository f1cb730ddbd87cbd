"""A write-enabled graph MCP server over stdio: writes through `cypher_query` under the served file's writer
lease, the graph lifecycle tools (save, save as, load, create) and the confinement of the paths an agent passes
them. A read-only server refuses every write and offers none of the lifecycle tools.
"""

import fcntl
import json
import os
import subprocess

import pytest

from conftest import BUILD_DIR, CLI

SERVER = BUILD_DIR / "bin" / "vantrel-mcp"  # the code-review composition
LIFECYCLE_TOOLS = {"save_graph", "save_graph_as", "load_graph", "create_graph"}
READ_ONLY_REFUSAL = (
    "Cypher error: mutation Cypher (CREATE/SET/DELETE/REMOVE/MERGE, and schema DDL such as CREATE INDEX / DROP INDEX "
    "/ CREATE CONSTRAINT / DROP CONSTRAINT) is not allowed through the MCP cypher_query tool. This server is "
    "read-only: an operator enables writes with the --writable flag or extensions.writable: true in the manifest "
    "(builtins.save_graph alone does not), and until then graph edits go through the tessel CLI. SHOW INDEXES and "
    "SHOW CONSTRAINTS are reads and are accepted.")


def skill_notes(*skills):
    """What a session's first answer of a tool ends with when the named lazy skills, aimed at that tool, are not loaded."""
    return "\n\n" + "\n".join(
        f"Skill \"{skill}\" applies to this tool and has not been loaded this session \u2014 call skill(\"{skill}\")."
        for skill in skills)


# Every session serves the code-review skill beside the server's own documents; on a code graph these lazy skills
# point at `cypher_query` and `save_graph`, named in the first answer of each to a session that has not loaded them.
CYPHER_NOTES = skill_notes("code_graph_analysis", "code_graph_views", "code_review", "recipe_queries")
SAVE_NOTES = skill_notes("save_graph")
STILL_READABLE = (
    " Nothing was changed here, and this graph is still readable — keep querying it. Retry the write once that "
    "server saves and releases the file; this server refreshes automatically on its next call, so you will be "
    "reading what it wrote.")


class Server:
    """One server process spoken to a line at a time."""

    def __init__(self, arguments, command=None, env=None):
        self.process = subprocess.Popen((command or [str(SERVER)]) + arguments, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
        self.next_id = 0
        self.notifications = []
        self.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                    "clientInfo": {"name": "pytest", "version": "1"}})
        self.send({"jsonrpc": "2.0", "method": "notifications/initialized"})

    def send(self, message):
        self.process.stdin.write(json.dumps(message) + "\n")
        self.process.stdin.flush()

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        answer = json.loads(self.process.stdout.readline())
        while "id" not in answer:  # a notification the server sent on its own, such as tools/list_changed
            self.notifications.append(answer["method"])
            answer = json.loads(self.process.stdout.readline())
        assert answer["id"] == self.next_id
        return answer["result"]

    def call(self, tool, arguments):
        result = self.request("tools/call", {"name": tool, "arguments": arguments})
        return result["isError"], result["content"][0]["text"]

    def cypher(self, query):
        return self.call("cypher_query", {"query": query})

    def count(self, label):
        is_error, text = self.cypher(f"MATCH (n:{label}) RETURN count(n) AS c")
        assert not is_error, text
        result = self.request("tools/call", {"name": "cypher_query",
                                             "arguments": {"query": f"MATCH (n:{label}) RETURN count(n) AS c"}})
        return result["structuredContent"]["rows"][0][0]

    def tool_names(self):
        return {tool["name"] for tool in self.request("tools/list", {})["tools"]}

    def close(self):
        self.process.stdin.close()
        assert self.process.wait(timeout=60) == 0


def write_and_save(graph, lease_label, statements):
    """Runs the statements in order on a writable server over `graph`, saves it and returns the error texts of
    the statements and the save that failed."""
    server = Server(["--graph", str(graph), "--writable", "--lease-label", lease_label])
    try:
        answers = [server.cypher(statement) for statement in statements] + [server.call("save_graph", {})]
    finally:
        server.close()
    return [text for is_error, text in answers if is_error]


@pytest.fixture
def served(shop_graph, tmp_path):
    """A private copy of the shop graph in a directory of its own: the server's graph directory."""
    home = tmp_path / "graphs"
    home.mkdir()
    path = home / "served.tsl"
    path.write_bytes(shop_graph.read_bytes())
    return path


@pytest.fixture
def writable(served):
    server = Server(["--graph", str(served), "--writable", "--lease-label", "pytest-writer"])
    yield server
    server.close()


def cli_count(graph, label):
    run = subprocess.run([str(CLI), "query", "-g", str(graph), "--format", "json",
                          f"MATCH (n:{label}) RETURN count(n)"], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)["rows"][0][0]


def lock_is_free(graph):
    """Whether another process could take the graph's writer lock now."""
    lock_path = f"{graph}.lock"
    if not os.path.exists(lock_path):
        return True
    with open(lock_path, "rb") as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return False
        fcntl.flock(lock, fcntl.LOCK_UN)
        return True


# Schema statements and change capture change what every later statement sees, as writes do.
SCHEMA_CHANGES = [
    "CREATE INDEX FOR (n:Function) ON (n.name)",
    "CREATE CONSTRAINT FOR (n:Function) REQUIRE n.name IS UNIQUE",
    "DROP INDEX FOR (n:Function) ON (n.name)",
    "CALL db.cdc.enable() YIELD enabled RETURN enabled",
]


@pytest.mark.parametrize("statement", [
    "CREATE (:Note {text: 'x'})",
    "MERGE (n:Note {text: 'x'}) RETURN n",
    "MATCH (f:Function) SET f.reviewed = true",
    "MATCH (f:Function) DETACH DELETE f",
    *SCHEMA_CHANGES,
])
def test_a_read_only_server_refuses_writes_and_offers_no_lifecycle_tools(served, statement):
    before = served.read_bytes()
    server = Server(["--graph", str(served)])
    try:
        assert server.cypher(statement) == (True, READ_ONLY_REFUSAL + CYPHER_NOTES)
        assert not (server.tool_names() & LIFECYCLE_TOOLS)
        assert lock_is_free(served)
    finally:
        server.close()
    assert cli_count(served, "Note") == 0
    assert served.read_bytes() == before


def test_the_first_write_takes_the_lease_and_a_save_writes_the_file_and_lets_it_go(writable, served):
    assert LIFECYCLE_TOOLS <= writable.tool_names()
    is_error, text = writable.cypher("MATCH (f:Function) RETURN count(f)")
    assert not is_error and text.endswith(" · clean")
    assert lock_is_free(served), "a read takes no lease"

    is_error, text = writable.cypher("CREATE (:Note {text: 'first'}), (:Note {text: 'second'})")
    assert not is_error, text
    assert text.startswith("OK: 2 node(s) created. [engine 0.20.0]\n\n— active graph: ")
    assert " · unsaved changes — lease held since " in text
    assert not lock_is_free(served)
    owner = (served.parent / "served.tsl.lock-owner").read_text()
    assert f"pid={writable.process.pid}\n" in owner and "label=pytest-writer\n" in owner
    assert cli_count(served, "Note") == 0, "nothing reaches the file before a save"

    is_error, text = writable.call("save_graph", {})
    assert not is_error, text
    assert text.startswith(f"Saved {served} (") and text.endswith(" edges)." + SAVE_NOTES)
    assert lock_is_free(served)
    assert "released=" in (served.parent / "served.tsl.lock-owner").read_text()
    assert cli_count(served, "Note") == 2
    assert writable.cypher("MATCH (f:Function) RETURN count(f)")[1].endswith(" · clean")
    # The first save pointed the session at the skill; this answer does not repeat it.
    assert writable.call("save_graph", {}) == (False, (
        f"Nothing to save: {served} is clean and carries no unpersisted configuration, so the file was not "
        "touched. Pass force=true to rewrite it anyway."))


FAILING_WRITES = {
    "missing parameter": ("CREATE (:Note {v: $missing})", "Cypher execution error: Missing parameter: $missing"),
    "division by zero": ("CREATE (n:Note) WITH n RETURN toInteger(1) / 0",
                         "Cypher execution error: Integer division by zero"),
}


@pytest.mark.parametrize("case", sorted(FAILING_WRITES))
def test_a_failed_first_write_gives_the_lease_back_with_the_graph_as_it_was(writable, served, case):
    statement, error = FAILING_WRITES[case]
    is_error, text = writable.cypher(statement)
    assert is_error and text.startswith(error), text
    assert lock_is_free(served)
    assert writable.count("Note") == 0
    assert writable.cypher("MATCH (n:Note) RETURN count(n)")[1].endswith(" · clean")


@pytest.mark.parametrize("case", sorted(FAILING_WRITES))
def test_a_failed_later_write_keeps_the_earlier_writes_and_the_lease(writable, served, case):
    assert not writable.cypher("CREATE (:Note {text: 'earlier'})")[0]
    is_error, text = writable.cypher(FAILING_WRITES[case][0])
    assert is_error and text.startswith(FAILING_WRITES[case][1]), text
    assert writable.count("Note") == 1
    assert not lock_is_free(served)


def test_a_write_past_the_servers_ceiling_is_refused_naming_the_option_and_leaves_nothing(served):
    server = Server(["--graph", str(served), "--writable", "--max-write-bytes", "65536"])
    try:
        is_error, text = server.cypher("UNWIND range(1, 2000) AS i CREATE (:Note {text: 'padding-padding', i: i})")
        assert is_error
        assert text.startswith("Cypher execution error: The write statement would add more than 65536 bytes to the "
                               "graph "), text
        assert "or raise the ceiling with --max-write-bytes BYTES." in text
        assert server.count("Note") == 0
        assert lock_is_free(served), "a refused first write gives the lease back"
        is_error, text = server.cypher("UNWIND range(1, 20) AS i CREATE (:Note {i: i})")
        assert not is_error, text
        assert server.count("Note") == 20
    finally:
        server.close()


def hold_writer_lock(graph, label):
    lock = open(f"{graph}.lock", "wb")
    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    since = "2026-01-02T03:04:05Z"
    with open(f"{graph}.lock-owner", "w") as owner:
        owner.write(f"pid={os.getpid()}\nsince={since}\nlabel={label}\n")
    busy = (f'{graph} is open for writing by "{label}" (pid {os.getpid()}, since {since}); only one process may '
            "write a graph at a time. The lock is released automatically when that process exits, even on a crash "
            f"— deleting {graph}.lock does not release it.")
    return lock, busy


def test_a_write_while_another_process_holds_the_lock_is_refused_naming_it(writable, served):
    lock, busy = hold_writer_lock(served, "peer")
    try:
        assert writable.cypher("CREATE (:Note)") == (
            True, "Cypher error: cypher_query refused: " + busy + STILL_READABLE + CYPHER_NOTES)
    finally:
        lock.close()
    assert writable.count("Note") == 0
    assert not writable.cypher("CREATE (:Note)")[0], "the write goes through once the peer let go"


def test_a_save_over_a_file_another_writer_replaced_is_refused_and_save_as_keeps_the_changes(writable, served,
                                                                                            tmp_path):
    assert not writable.cypher("CREATE (:Note {text: 'mine'})")[0]
    replacement = tmp_path / "other.tsl"
    replacement.write_bytes(served.read_bytes())
    os.utime(replacement, (1, 1))
    replacement.replace(served)

    assert writable.call("save_graph", {}) == (True, (
        f"save_graph refused: {served} changed on disk since you loaded it, so saving would overwrite whatever the "
        "other writer put there. Your unsaved changes are still here and still queryable. save_graph_as to a "
        "different path keeps them; reload_graph(discard_unsaved=true) drops them and serves the file on disk. "
        "There is no merge between the two versions." + SAVE_NOTES))
    assert cli_count(served, "Note") == 0
    assert writable.count("Note") == 1

    is_error, text = writable.call("save_graph_as", {"path": "kept.tsl"})
    assert not is_error, text
    assert text.startswith("Saved kept.tsl (") and text.endswith("; save target rebound here.")
    assert cli_count(served.parent / "kept.tsl", "Note") == 1
    assert lock_is_free(served.parent / "kept.tsl")


def test_save_as_create_and_load_round_trip_through_the_tools(writable, served):
    assert not writable.cypher("CREATE (:Note {text: 'round trip'})")[0]
    functions = writable.count("Function")
    is_error, saved = writable.call("save_graph_as", {"path": "copy.tsl"})
    assert not is_error, saved

    assert writable.call("create_graph", {"path": "fresh.tsl"}) == (False, "Created empty graph at fresh.tsl (active).")
    assert writable.count("Function") == 0
    assert not (served.parent / "fresh.tsl").exists(), "a created graph reaches the disk at its first save"
    assert not writable.cypher("CREATE (:Draft)")[0]
    assert not writable.call("save_graph", {})[0]
    assert cli_count(served.parent / "fresh.tsl", "Draft") == 1

    is_error, loaded = writable.call("load_graph", {"path": str(served.parent / "copy.tsl")})
    assert not is_error, loaded
    assert loaded == "Loaded " + str(served.parent / "copy.tsl") + saved[len("Saved copy.tsl"):].split(";")[0] + "."
    assert writable.count("Note") == 1 and writable.count("Function") == functions
    assert cli_count(served, "Note") == 0, "the file the server started on was never written"


def test_unsaved_changes_block_load_create_and_reload_until_discarded(writable, served):
    # What the tools and their arguments tell an agent about unsaved changes is what they do: refuse.
    for tool in writable.request("tools/list", {})["tools"]:
        if tool["name"] not in ("load_graph", "create_graph"):
            continue
        texts = [tool["description"]] + [field["description"] for field in tool["inputSchema"]["properties"].values()]
        assert not any("discarded" in text for text in texts), (tool["name"], texts)
        assert any("Refused while" in text and "unsaved changes" in text for text in texts), (tool["name"], texts)
    assert not writable.cypher("CREATE (:Note)")[0]
    for tool in ("load_graph", "create_graph"):
        assert writable.call(tool, {"path": "other.tsl"}) == (True, (
            f"{tool} refused: this server has unsaved changes that replacing the active graph would discard. Call "
            "save_graph to write them to disk, or reload_graph(discard_unsaved=true) to drop them first."))
    assert writable.call("reload_graph", {}) == (True, (
        "reload_graph refused: this server has unsaved changes that re-reading the file would discard. Call "
        "save_graph to write them to disk, or reload_graph(discard_unsaved=true) to drop them and serve the file "
        "as it is on disk."))
    assert writable.count("Note") == 1
    is_error, text = writable.call("reload_graph", {"discard_unsaved": True})
    assert not is_error and text.startswith(f"Reloaded {served} ("), text
    assert writable.count("Note") == 0
    assert lock_is_free(served)


SCOPE_REFUSAL = "write scope violation: node type 'Note' is not in the allowed write set ({})"


@pytest.mark.parametrize("scope, listing", [(["Plan"], "Plan"), (["Task", "Plan"], "Plan, Task"), ([], "")])
def test_a_write_outside_the_calls_write_scope_is_refused_and_leaves_nothing(writable, served, scope, listing):
    is_error, text = writable.call("cypher_query", {"query": "CREATE (:Note)", "write_scope": scope})
    assert is_error and SCOPE_REFUSAL.format(listing) in text, text
    assert writable.count("Note") == 0
    assert lock_is_free(served)


def test_a_write_inside_the_calls_write_scope_runs(writable):
    is_error, text = writable.call("cypher_query", {"query": "CREATE (:Note)", "write_scope": ["Note", "Plan"]})
    assert not is_error, text
    assert writable.count("Note") == 1


@pytest.mark.parametrize("scope", ["Note", ["Note", 3], {"Note": True}])
def test_a_write_scope_that_is_no_list_of_names_runs_nothing(writable, scope):
    is_error, text = writable.call("cypher_query", {"query": "CREATE (:Note)", "write_scope": scope})
    assert is_error and "write_scope must be a list of node type names; nothing was run" in text, text
    assert writable.count("Note") == 0


@pytest.fixture
def hostile_paths(served, tmp_path):
    """Paths an agent might pass that lead out of the graph directory or at something that is no graph."""
    home = served.parent
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "secret.tsl").write_bytes(served.read_bytes())
    (home / "link.tsl").symlink_to(outside / "secret.tsl")
    (home / "dangling.tsl").symlink_to(outside / "missing.tsl")
    (home / "out").symlink_to(outside)
    os.mkfifo(home / "pipe.tsl")
    roots = str(home.resolve())
    return {
        "dotdot": ("../outside/secret.tsl",
                   "refused: ../outside/secret.tsl contains a '..' component; graph paths must stay inside " + roots),
        "absolute outside": (str(outside / "secret.tsl"),
                             f"refused: {outside / 'secret.tsl'} lies outside this server's graph directories ({roots})"),
        "directory link out": ("out/secret.tsl",
                               f"refused: out/secret.tsl lies outside this server's graph directories ({roots})"),
        "file link": ("link.tsl", "refused: link.tsl is a symbolic link; graphs are never read or written through a link"),
        "dangling link": ("dangling.tsl",
                          "refused: dangling.tsl is a symbolic link; graphs are never read or written through a link"),
        "fifo": ("pipe.tsl", "refused: pipe.tsl is not a regular file or a graph directory"),
        "empty": ("", "refused: the graph path is empty"),
    }


@pytest.mark.parametrize("case", ["dotdot", "absolute outside", "directory link out", "file link", "dangling link",
                                  "fifo", "empty"])
@pytest.mark.parametrize("tool", ["save_graph_as", "load_graph", "create_graph"])
def test_each_hostile_path_is_refused_before_anything_is_read_or_written(writable, served, hostile_paths, tmp_path,
                                                                         tool, case):
    path, refusal = hostile_paths[case]
    assert writable.call(tool, {"path": path}) == (True, f"{tool} {refusal}")
    assert writable.count("Function") > 0, "the served graph stays active"
    assert cli_count(tmp_path / "outside" / "secret.tsl", "Function") == writable.count("Function")
    assert not (tmp_path / "outside" / "missing.tsl").exists()
    assert set(os.listdir(tmp_path / "outside")) == {"secret.tsl"}


@pytest.mark.parametrize("suffix, what", [
    ("-wal", "the write-ahead log"),
    (".lock", "the writer lock"),
    (".lock-owner", "the writer lock's owner record"),
])
@pytest.mark.parametrize("tool", ["save_graph_as", "load_graph", "create_graph"])
def test_a_graph_is_never_written_or_read_in_place_of_a_graphs_own_file(writable, served, tool, suffix, what):
    # A graph saved as served.tsl-wal is what the next open of served.tsl reads as its log (and refuses), and one
    # saved as served.tsl.lock replaces the file this server holds the writer lock on, letting a second writer in.
    assert not writable.cypher("CREATE (:Note {n: 1})")[0]
    assert writable.call("save_graph", {})[0] is False
    name = f"served.tsl{suffix}"
    sidecar = served.parent / name
    before = sidecar.read_bytes() if sidecar.exists() else None
    assert writable.call(tool, {"path": name}) == (True, (
        f"{tool} refused: {name} ends in '{suffix}', the name {what} beside a graph takes; graphs are never named "
        "so. Choose a path that ends in none of '-wal', '.lock' and '.lock-owner'"))
    assert (sidecar.read_bytes() if sidecar.exists() else None) == before
    assert not writable.cypher("CREATE (:Note {n: 2})")[0]
    assert writable.call("save_graph", {})[0] is False
    assert cli_count(served, "Note") == 2


def test_create_refuses_a_path_where_a_graph_already_stands(writable, served):
    assert writable.call("create_graph", {"path": "served.tsl"}) == (
        True, f"create_graph error: {served.parent.resolve() / 'served.tsl'} already exists; use load_graph to serve it")
    assert writable.count("Function") > 0


def kept_as_it_was(path):
    """What a save must leave untouched at `path`: a file's text, or a directory's listing."""
    return sorted(os.listdir(path)) if path.is_dir() else path.read_text()


@pytest.mark.parametrize("target, contents", [
    ("main.py", None),
    ("src", []),
    ("src", ["main.py"]),
], ids=["source_file", "empty_directory", "directory_of_sources"])
def test_save_as_never_replaces_a_file_or_directory_that_is_not_a_graph(tmp_path, target, contents):
    sources = tmp_path / "sources"
    sources.mkdir()
    if contents is None:
        (sources / target).write_text("print('keep me')\n")
    else:
        (sources / target).mkdir()
        for name in contents:
            (sources / target / name).write_text("print('keep me')\n")
    before = kept_as_it_was(sources / target)
    server = Server(["--source-root", str(sources), "--writable"])
    try:
        assert server.call("create_graph", {"path": "notes.tsl"})[0] is False
        assert not server.cypher("CREATE (:Note)")[0]
        assert server.call("save_graph_as", {"path": target}) == (True, (
            f"save_graph_as refused: {target} exists and is not a saved graph; choose a new path or the path of a "
            "graph to replace"))
        assert kept_as_it_was(sources / target) == before
        assert server.call("save_graph", {})[0] is False
        assert cli_count(sources / "notes.tsl", "Note") == 1
    finally:
        server.close()


@pytest.mark.parametrize("pinned, call_scope, allowed", [
    ("Plan, Note", None, True),
    ("Plan,Task", None, False),
    ("", None, False),
    # A call narrows the pinned scope; it never widens it.
    ("Plan,Task", ["Note"], False),
    ("Plan,Note", ["Plan"], False),
    ("Plan,Note", ["Note", "Task"], True),
])
def test_a_pinned_write_scope_bounds_every_write(served, pinned, call_scope, allowed):
    server = Server(["--graph", str(served), "--writable", "--write-scope", pinned])
    try:
        arguments = {"query": "CREATE (:Note)"}
        if call_scope is not None:
            arguments["write_scope"] = call_scope
        is_error, text = server.call("cypher_query", arguments)
        assert is_error is not allowed, text
        if not allowed:
            assert "write scope violation: node type 'Note' is not in the allowed write set" in text, text
        assert server.count("Note") == (1 if allowed else 0)
    finally:
        server.close()


@pytest.mark.parametrize("statement, refusal", [
    (SCHEMA_CHANGES[0], "write scope violation: node type 'Function' is not in the allowed write set (Plan)"),
    (SCHEMA_CHANGES[1], "write scope violation: node type 'Function' is not in the allowed write set (Plan)"),
    (SCHEMA_CHANGES[2], "write scope violation: node type 'Function' is not in the allowed write set (Plan)"),
    (SCHEMA_CHANGES[3], "write scope violation: procedure 'db.cdc.enable' changes the whole graph, not only nodes of "
                        "the allowed write set (Plan)"),
])
def test_a_pinned_write_scope_refuses_schema_changes_outside_it_and_nothing_is_saved(served, statement, refusal):
    before = served.read_bytes()
    server = Server(["--graph", str(served), "--writable", "--write-scope", "Plan"])
    try:
        is_error, text = server.cypher(statement)
        assert is_error and refusal in text, text
        for listing in ["SHOW INDEXES", "SHOW CONSTRAINTS"]:
            result = server.request("tools/call", {"name": "cypher_query", "arguments": {"query": listing}})
            assert result["structuredContent"]["rows"] == [], listing
        is_error, text = server.call("save_graph", {})
        assert not is_error and text.startswith("Nothing to save: "), text
        assert lock_is_free(served)
    finally:
        server.close()
    assert served.read_bytes() == before


def test_a_pinned_write_scope_on_a_read_only_server_warns_and_refuses_writes(served):
    # The pin is kept but nothing honours it: the server starts read-only and says so.
    run = subprocess.run([str(SERVER), "--graph", str(served), "--write-scope", "Plan"],
                         input="", capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert ("--write-scope / extensions.write_scope is set on a server whose cypher_query is read-only; "
            "every mutation is refused already. Add --writable, or extensions.writable: true, to serve "
            "scoped writes.") in run.stderr
    server = Server(["--graph", str(served), "--write-scope", "Plan"])
    try:
        is_error, text = server.cypher("CREATE (:Plan {name: 'p'})")
        assert is_error and text == READ_ONLY_REFUSAL + CYPHER_NOTES, text
        assert server.count("Plan") == 0
    finally:
        server.close()
