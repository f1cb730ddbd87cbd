"""The graph MCP server run three ways: the Python module's `_run_mcp_server` (what `vantrel-mcp` calls), and
the `tessel-mcp-server` and `vantrel-mcp` programs. Each must answer a `cypher_query` on the same graph with the
same rows as `vantrel-cli query`, and stop at start-up failures the same way. The module and `vantrel-mcp` add
the code-review skill and recipes; the plain `tessel-mcp-server` serves only what the graph carries.
"""

import json
import os
import pathlib
import resource
import subprocess
import sys
import time

import pytest

from conftest import BUILD_DIR, CLI, PYTHON_TREE, SHOP

QUERY = "MATCH (f:Function) RETURN f.name AS name ORDER BY name"
MODULE_SERVER = [sys.executable, "-c", "import sys, vantrel; vantrel._run_mcp_server(sys.argv[1:])"]
HANDSHAKE = [
    {"jsonrpc": "2.0", "id": 0, "method": "initialize",
     "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "pytest", "version": "1"}}},
    {"jsonrpc": "2.0", "method": "notifications/initialized"},
]
PROGRAMS = {
    "module": MODULE_SERVER,
    "tessel-mcp-server": [str(BUILD_DIR / "bin" / "tessel-mcp-server")],
    "vantrel-mcp": [str(BUILD_DIR / "bin" / "vantrel-mcp")],
}
COMPOSED = {"module", "vantrel-mcp"}


def serve(command, arguments, lines):
    env = {"PYTHONPATH": str(PYTHON_TREE), "PATH": "/usr/bin:/bin"}
    return subprocess.run(command + arguments, input="".join(json.dumps(line) + "\n" for line in lines),
                          capture_output=True, text=True, env=env, timeout=120)


def cli_names(graph):
    run = subprocess.run([str(CLI), "query", "-g", str(graph), "--format", "json", QUERY], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)["rows"]


@pytest.mark.parametrize("program", sorted(PROGRAMS))
def test_each_composition_answers_cypher_query_like_the_command_line(program, shop_graph):
    call = {"jsonrpc": "2.0", "id": 1, "method": "tools/call",
            "params": {"name": "cypher_query", "arguments": {"query": QUERY}}}
    run = serve(PROGRAMS[program], ["--graph", str(shop_graph)], HANDSHAKE + [call])
    assert run.returncode == 0, run.stderr
    answers = {answer["id"]: answer for answer in map(json.loads, run.stdout.splitlines())}
    answer = answers[1]
    assert answer["id"] == 1
    assert answer["result"]["isError"] is False
    expected = cli_names(shop_graph)
    assert expected, "the shop tree has functions"
    assert answer["result"]["structuredContent"]["rows"] == expected
    # The start-up line names the program that serves (the module serves as vantrel-mcp).
    name = "tessel-mcp-server" if program == "tessel-mcp-server" else "vantrel-mcp"
    banners = [line for line in run.stderr.splitlines() if ": mode: " in line]
    assert len(banners) == 1 and banners[0].startswith(f"{name}: mode: graph [{shop_graph}]"), run.stderr
    if program in COMPOSED:
        assert "tessel-mcp-server" not in run.stderr, run.stderr
        # Its log lines name it too, and a tool it does not list is not mentioned.
        assert "tessel_mcp_server" not in run.stderr, run.stderr
        assert ("vantrel_mcp::tools::code_source: source tools serve a source root nothing declared "
                f"origin=the folder the graph sits in source_root={shop_graph.parent}") in run.stderr, run.stderr
    assert "fetch_images" not in "\n".join(line for line in run.stderr.splitlines() if "skill" not in line), run.stderr


SKILL_LOADER_DESCRIPTION = (
    "Load a skill's full methodology by name. A tool description that ends in `skill(\"<name>\")` is telling you to "
    "call this before you use that tool. Returns the skill body verbatim \u2014 never truncated, never a preview. Pass "
    "`name` exactly as the pointer spells it. Skills are per-session: what you load is remembered for as long as this "
    "session keeps working, and a new session, or one that has made no tool call for ten minutes, starts empty.")


@pytest.fixture(scope="module")
def embedded_graph(tmp_path_factory):
    """The shop tree built with `--embed-skills`: the graph carries the code-review skill and recipes."""
    graph = tmp_path_factory.mktemp("embedded") / "embedded.tsl"
    run = subprocess.run([str(CLI), "build", str(SHOP), "--output", str(graph), "--embed-skills"],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return graph


@pytest.fixture(scope="module")
def code_review_record(embedded_graph):
    """The code-review skill as `vantrel-cli build --embed-skills` stores it in a graph: description and body."""
    graph = embedded_graph
    query = "MATCH (s:TesselSkill {name: 'code_review'}) RETURN s.description, s.body"
    run = subprocess.run([str(CLI), "query", "-g", str(graph), "--format", "json", query],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    [[description, body]] = json.loads(run.stdout)["rows"]
    assert description and body
    return description, body


# The composed programs serve the skill on any graph; the plain program serves it only from a graph that carries
# it, under a manifest that admits the skill layers (without one the plain server has no skill layer at all).
@pytest.mark.parametrize("program, carried", [("module", False), ("vantrel-mcp", False), ("tessel-mcp-server", True)])
def test_the_code_review_skill_is_served_through_the_loader(program, carried, shop_graph, embedded_graph,
                                                            code_review_record, tmp_path):
    description, body = code_review_record
    served = shop_graph
    if carried:
        served = tmp_path / "served.tsl"
        served.write_bytes(embedded_graph.read_bytes())
        (tmp_path / "served_mcp.yaml").write_text("skills: [true]\n")
        (tmp_path / "served_mcp.yaml").chmod(0o644)  # a found manifest is used only when no one else may write it
    requests = [
        {"jsonrpc": "2.0", "id": 1, "method": "tools/list", "params": {}},
        {"jsonrpc": "2.0", "id": 2, "method": "prompts/list", "params": {}},
        {"jsonrpc": "2.0", "id": 3, "method": "tools/call", "params": {"name": "skill",
                                                                      "arguments": {"name": " code_review "}}},
        {"jsonrpc": "2.0", "id": 4, "method": "prompts/get", "params": {"name": "code_review"}},
        {"jsonrpc": "2.0", "id": 5, "method": "tools/call", "params": {"name": "skill",
                                                                      "arguments": {"name": "Code_review"}}},
    ]
    run = serve(PROGRAMS[program], ["--graph", str(served)], HANDSHAKE + requests)
    assert run.returncode == 0, run.stderr
    answers = {answer["id"]: answer["result"] for answer in map(json.loads, run.stdout.splitlines()) if "id" in answer}
    tools = {tool["name"]: tool.get("description", "") for tool in answers[1]["tools"]}
    assert tools["skill"] == SKILL_LOADER_DESCRIPTION
    block = ("\n\n<!-- mcp-skill:code_review -->\n\n## When to use\n\n" + description.strip() +
             "\n\nLoad the full methodology with skill(\"code_review\") before first use.")
    for target in ("cypher_query", "run_recipe_query"):
        assert tools[target].count(block) == 1, target
    # The folder the graph sits in is its source root: the source tool that names the skill carries the block too.
    assert tools["read_code_source"].count(block) == 1
    assert "code_review" in {prompt["name"] for prompt in answers[2]["prompts"]}
    assert (answers[3]["content"], answers[3]["isError"]) == ([{"type": "text", "text": body}], False)
    assert answers[4]["messages"] == [{"role": "assistant", "content": {"type": "text", "text": body}}]
    assert answers[5]["isError"] is True
    assert answers[5]["content"][0]["text"].startswith(
        "No skill named \"Code_review\" is active in this session. Active skills: ")
    assert "code_review, " in answers[5]["content"][0]["text"]


def test_the_plain_program_adds_no_skill_or_recipe_to_a_graph_that_carries_none(shop_graph):
    requests = [
        {"jsonrpc": "2.0", "id": 1, "method": "tools/list", "params": {}},
        {"jsonrpc": "2.0", "id": 2, "method": "prompts/list", "params": {}},
    ]
    run = serve(PROGRAMS["tessel-mcp-server"], ["--graph", str(shop_graph)], HANDSHAKE + requests)
    assert run.returncode == 0, run.stderr
    answers = {answer["id"]: answer["result"] for answer in map(json.loads, run.stdout.splitlines()) if "id" in answer}
    tools = {tool["name"]: tool.get("description", "") for tool in answers[1]["tools"]}
    assert "cypher_query" in tools
    assert not {"skill", "run_recipe_query", "list_recipe_queries"} & set(tools)
    assert "mcp-skill:" not in tools["cypher_query"]
    assert answers[2]["prompts"] == []


@pytest.mark.parametrize("program", sorted(PROGRAMS))
@pytest.mark.parametrize("manifest, served", [(None, True), ("skills: [true]\n", True), ("skills: []\n", False)],
                         ids=["no_manifest", "own_layers_admitted", "own_layers_excluded"])
def test_the_banner_counts_the_producer_skills_served(program, manifest, served, shop_graph, code_review_record,
                                                       tmp_path):
    graph = tmp_path / "served.tsl"
    graph.write_bytes(shop_graph.read_bytes())
    if manifest is not None:
        (tmp_path / "served_mcp.yaml").write_text(manifest)
        (tmp_path / "served_mcp.yaml").chmod(0o644)  # a found manifest is used only when no one else may write it
    run = serve(PROGRAMS[program], ["--graph", str(graph)], [])
    assert run.returncode == 0, run.stderr
    body_bytes = len(code_review_record[1].encode())
    expected = [f"producer skills: 1 served ({body_bytes} B)"] if served and program in COMPOSED else []
    assert [line for line in run.stderr.splitlines() if line.startswith("producer skills:")] == expected


@pytest.mark.parametrize("program", sorted(PROGRAMS))
def test_a_graph_that_cannot_be_read_stops_the_start_up_before_anything_is_served(program, tmp_path):
    broken = tmp_path / "broken.tsl"
    broken.write_bytes(b"not a graph at all")
    run = serve(PROGRAMS[program], ["--graph", str(broken)], [{"jsonrpc": "2.0", "id": 1, "method": "ping"}])
    assert run.returncode == 1
    assert run.stdout == ""
    # Each program says its own name: the module runs the server as vantrel-mcp.
    name = "tessel-mcp-server" if program == "tessel-mcp-server" else "vantrel-mcp"
    assert f"{name} start-up failed: tessel graph open/create failed: " in run.stderr


# The preload library (built beside the programs) refuses every thread start, as an exhausted thread limit does:
# a server without the threads it answers on fails its start-up, and the module raises that as RuntimeError.
@pytest.mark.parametrize("program", sorted(PROGRAMS))
def test_a_server_that_gets_no_thread_fails_its_start_up(program, shop_graph):
    env = {"PYTHONPATH": str(PYTHON_TREE), "PATH": "/usr/bin:/bin", "LD_PRELOAD": str(BUILD_DIR / "tests" / "throwing_new.so"),
           "THROWING_NEW_REFUSE_THREADS_FROM": "1"}
    lines = HANDSHAKE + [{"jsonrpc": "2.0", "id": 1, "method": "ping"}]
    run = subprocess.run(PROGRAMS[program] + ["--graph", str(shop_graph)], input="".join(json.dumps(line) + "\n" for line in lines),
                         capture_output=True, text=True, env=env, timeout=120)
    assert run.returncode == 1, run.stderr
    assert run.stdout == ""
    cause = "building the asynchronous runtime failed: Resource temporarily unavailable"
    last = run.stderr.splitlines()[-1]
    assert last == (f"RuntimeError: {cause}" if program == "module" else f"error: {cause}"), run.stderr


@pytest.mark.parametrize("program", sorted(PROGRAMS))
def test_usage_errors_end_the_process_with_status_2(program, tmp_path):
    run = serve(PROGRAMS[program], ["--graph", str(tmp_path), "--source-root", str(tmp_path)], [])
    assert run.returncode == 2
    assert "cannot be used with" in run.stderr
    assert run.stdout == ""


@pytest.mark.parametrize("declared, note", [
    ("[src, missing]", "NOTE: source tools (`read_source`, `grep`, `list_source`) serve 1 of the declared source roots "
                       "on this server \u2014 these did not resolve and are NOT searched: missing \u2192 declared source root "
                       "\"missing\" did not resolve: {missing} is not an existing directory. Results from those "
                       "directories will be missing without any per-call warning."),
    ("[missing]", "NOTE: source tools (`read_source`, `grep`, `list_source`) are unavailable on this server \u2014 no "
                  "declared source root resolved: missing \u2192 declared source root \"missing\" did not resolve: "
                  "{missing} is not an existing directory. They remain listed but every call reports no active source "
                  "root. The graph tools are unaffected: use `cypher_query` / `graph_overview`."),
], ids=["some_resolve", "none_resolves"])
def test_the_manifest_names_the_server_and_its_instructions_name_unresolved_source_roots(declared, note, shop_graph,
                                                                                          tmp_path):
    graph = tmp_path / "served.tsl"
    graph.write_bytes(shop_graph.read_bytes())
    (tmp_path / "src").mkdir()
    manifest = tmp_path / "served_mcp.yaml"
    manifest.write_text(f"name: Shop\ninstructions: Use the graph.\nsource_roots: {declared}\n")
    manifest.chmod(0o644)  # a found manifest is used only when no one else may write it
    run = serve(PROGRAMS["tessel-mcp-server"], ["--graph", str(graph)], HANDSHAKE)
    assert run.returncode == 0, run.stderr
    [answer] = [answer for answer in map(json.loads, run.stdout.splitlines()) if answer.get("id") == 0]
    assert answer["result"]["serverInfo"]["name"] == "Shop"
    assert answer["result"]["instructions"] == "Use the graph.\n\n" + note.format(missing=tmp_path / "missing")



@pytest.mark.parametrize("manifest, name", [
    ("name: Field notes\n", "Field notes"),
    (None, "Tessel (vault)"),
], ids=["beside_the_notes", "none"])
def test_a_vault_reads_the_manifest_beside_its_notes(manifest, name, tmp_path):
    vault = tmp_path / "notes"
    vault.mkdir()
    (vault / "alpha.md").write_text("---\ntitle: Alpha\n---\n")
    if manifest is not None:
        (vault / "workspace_mcp.yaml").write_text(manifest)
        (vault / "workspace_mcp.yaml").chmod(0o644)
    run = serve(PROGRAMS["tessel-mcp-server"], ["--vault", str(vault), "--vault-cache", "none"], HANDSHAKE)
    assert run.returncode == 0, run.stderr
    [answer] = [answer for answer in map(json.loads, run.stdout.splitlines()) if answer.get("id") == 0]
    assert answer["result"]["serverInfo"]["name"] == name

# A note wider than its label's node type loses keys; a restart that serves the cached graph must still say so,
# since the keys are no more in the graph than they were after the build.
def test_a_restart_on_the_cached_vault_graph_repeats_the_build_warnings(tmp_path):
    vault = tmp_path / "notes"
    vault.mkdir()
    keys = "\n".join(f"k{i}: v" for i in range(70000))
    (vault / "wide.md").write_text(f"---\nstatus: wide\n{keys}\n---\n# Wide\n")
    (vault / "small.md").write_text("---\nstatus: small\n---\n# Small\n")
    warning = ("wide.md: 70000 front-matter keys left out: the notes labelled `Concept` may carry at most 65472 "
               "distinct keys")
    logs = []
    for _ in range(2):
        run = serve(PROGRAMS["tessel-mcp-server"], ["--vault", str(vault)], HANDSHAKE)
        assert run.returncode == 0, run.stderr
        logs.append(run.stderr)
    assert (vault / ".tessel" / "graph.tsl").is_file()
    assert "vault served from its cached graph" in logs[1], logs[1]
    assert [log.count(warning) for log in logs] == [1, 1], logs


def cli_count(graph, statement):
    run = subprocess.run([str(CLI), "query", "-g", str(graph), "--format", "json", statement],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)["rows"][0][0]


@pytest.mark.parametrize("mode", ["graph", "source-root", "workspace", "bare"])
def test_the_banner_names_the_mode_and_the_graph_size_on_standard_error(mode, shop_graph, tmp_path):
    workspace = tmp_path / "ws"
    arguments = {"graph": ["--graph", str(shop_graph)], "source-root": ["--source-root", str(shop_graph.parent)],
                 "workspace": ["--workspace", str(workspace)], "bare": []}[mode]
    run = serve(PROGRAMS["tessel-mcp-server"], arguments, [])
    assert run.returncode == 0, run.stderr
    assert run.stdout == ""
    expected = {
        "graph": f"tessel-mcp-server: mode: graph [{shop_graph}]; graph: "
                 f"{cli_count(shop_graph, 'MATCH (n) RETURN count(n)')} nodes, "
                 f"{cli_count(shop_graph, 'MATCH ()-[r]->() RETURN count(r)')} edges",
        "source-root": f"tessel-mcp-server: mode: source-root [{shop_graph.parent}]",
        "workspace": f"tessel-mcp-server: mode: workspace [{workspace}]",
        "bare": "tessel-mcp-server: mode: bare",
    }[mode]
    # Logged events share standard error with the banner; the banner is one line of its own.
    assert [line for line in run.stderr.splitlines() if line.startswith("tessel-mcp-server: mode:")] == [expected]


def build_graph(tree, output):
    run = subprocess.run([str(CLI), "build", str(tree), "--output", str(output)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr


def test_the_served_graph_follows_its_file_and_keeps_serving_when_a_re_read_fails(shop_graph, tmp_path):
    small = tmp_path / "small"
    small.mkdir()
    (small / "one.py").write_text("def only():\n    return 1\n")
    served = tmp_path / "served.tsl"
    served.write_bytes(shop_graph.read_bytes())
    server = subprocess.Popen([str(BUILD_DIR / "bin" / "tessel-mcp-server"), "--graph", str(served)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def ask(number, line):
        server.stdin.write(json.dumps(line) + "\n")
        server.stdin.flush()
        answer = json.loads(server.stdout.readline())
        # A new graph rebuilds the skill layer, and the server tells the client its tool list changed; that
        # notice is sent on its own and may come before or after the answer.
        while "id" not in answer:
            assert answer["method"] == "notifications/tools/list_changed", answer
            answer = json.loads(server.stdout.readline())
        assert answer["id"] == number
        return answer["result"]

    def functions(number):
        result = ask(number, {"jsonrpc": "2.0", "id": number, "method": "tools/call", "params": {
            "name": "cypher_query", "arguments": {"query": "MATCH (f:Function) RETURN count(f)"}}})
        return result["structuredContent"]["rows"][0][0], result["content"][0]["text"]

    try:
        ask(0, HANDSHAKE[0])
        server.stdin.write(json.dumps(HANDSHAKE[1]) + "\n")
        shop_functions, text = functions(1)
        assert shop_functions == cli_count(shop_graph, "MATCH (f:Function) RETURN count(f)")
        assert " · load 1 · clean" in text

        # Another writer replaces the file: the next call serves the new graph.
        replacement = tmp_path / "replacement.tsl"
        build_graph(small, replacement)
        replacement.replace(served)
        count, text = functions(2)
        assert count == 1
        assert " · load 2 · clean" in text

        # A file that cannot be read leaves the loaded graph in service, with a warning naming the failure.
        broken = tmp_path / "broken.tsl"
        broken.write_bytes(b"garbage that is no graph")
        broken.replace(served)
        count, text = functions(3)
        assert count == 1
        warning = text.split("\n\n")[-1]
        assert warning.startswith("WARNING: graph reload failed ")
        assert "the active graph is STALE relative to the file on disk. Error: tessel graph open/create failed: " in warning
    finally:
        server.stdin.close()
        assert server.wait(timeout=60) == 0


def cpu_quota():
    """The whole CPUs a cgroup quota on this process's own group grants, or None when none is set."""
    for line in pathlib.Path("/proc/self/cgroup").read_text().splitlines():
        _, controllers, group = line.split(":", 2)
        group = group.lstrip("/")
        try:
            if controllers == "":
                quota, period = (pathlib.Path("/sys/fs/cgroup") / group / "cpu.max").read_text().split()
            elif "cpu" in controllers.split(","):
                base = pathlib.Path("/sys/fs/cgroup") / controllers / group
                quota, period = (base / "cpu.cfs_quota_us").read_text(), (base / "cpu.cfs_period_us").read_text()
            else:
                continue
        except (OSError, ValueError):
            continue
        if quota.strip() not in ("max", "-1"):
            return max(1, int(quota) // int(period))
    return None


def thread_stacks(pid):
    """Name and stack mapping size of each thread of `pid` that is blocked in a system call."""
    maps = []
    for line in pathlib.Path(f"/proc/{pid}/maps").read_text().splitlines():
        start, end = (int(part, 16) for part in line.split()[0].split("-"))
        maps.append((start, end))
    threads = []
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            fields = (task / "syscall").read_text().split()
        except OSError:
            continue  # a thread that ended meanwhile
        if len(fields) < 8:
            continue  # running, not blocked: no stack pointer to read
        sp = int(fields[-2], 16)
        threads.append((name, next((end - start for start, end in maps if start <= sp < end), 0)))
    return threads


WORKER_STACK = 8 << 20
SMALL_STACK_LIMIT = 1 << 20


@pytest.mark.parametrize("cpus", [1, 2])
@pytest.mark.parametrize("program", sorted(COMPOSED))
def test_the_composed_server_runs_one_worker_per_processor_on_8_mib_stacks(program, cpus, shop_graph):
    allowed = sorted(os.sched_getaffinity(0))
    quota = cpu_quota()
    if len(allowed) < cpus or (quota is not None and quota < cpus):
        pytest.skip(f"this machine lets the process run on fewer than {cpus} processors")

    def confine():
        # Threads started without a stack size of their own would get this much.
        resource.setrlimit(resource.RLIMIT_STACK, (SMALL_STACK_LIMIT, resource.getrlimit(resource.RLIMIT_STACK)[1]))
        os.sched_setaffinity(0, allowed[:cpus])

    env = {"PYTHONPATH": str(PYTHON_TREE), "PATH": "/usr/bin:/bin"}
    server = subprocess.Popen(PROGRAMS[program] + ["--graph", str(shop_graph)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env,
                              preexec_fn=confine)
    try:
        server.stdin.write(json.dumps(HANDSHAKE[0]) + "\n")
        server.stdin.flush()
        assert json.loads(server.stdout.readline())["id"] == 0
        # The workers wait for work once the answer is out; a thread still on its way there (the control lane
        # that wrote the answer) is waited for.
        # A generous deadline: on a loaded machine a thread may take long to reach its wait; the assertions below
        # do not depend on when it does.
        deadline = time.monotonic() + 120
        while True:
            threads = thread_stacks(server.pid)
            names = [name for name, _ in threads]
            if names.count("mcp-worker") == cpus and names.count("mcp-control") == 1 or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        workers = [size for name, size in threads if name == "mcp-worker"]
        assert len(workers) == cpus, threads
        control = [size for name, size in threads if name == "mcp-control"]
        assert len(control) == 1, threads
        # The guard page below each stack is a mapping of its own.
        assert all(size >= WORKER_STACK - 64 * 1024 for size in workers + control), threads
        call = {"jsonrpc": "2.0", "id": 1, "method": "tools/call",
                "params": {"name": "cypher_query", "arguments": {"query": QUERY}}}
        server.stdin.write(json.dumps(HANDSHAKE[1]) + "\n" + json.dumps(call) + "\n")
        server.stdin.flush()
        answer = json.loads(server.stdout.readline())
        assert answer["id"] == 1 and answer["result"]["structuredContent"]["rows"] == cli_names(shop_graph)
    finally:
        server.stdin.close()
        assert server.wait(timeout=60) == 0


# A vault whose manifest asks for an embedder: the plain server has no Python host to construct one, and the module,
# which has the host, composes its own graph producer and so serves no vault. Both stop before anything is served,
# and the host is never asked for a model.
HOSTED_MODULE_SERVER = [sys.executable, "-c", (
    "import sys, vantrel\n"
    "def host(settings):\n"
    "    open(sys.argv[1], 'a').write(settings + '\\n')\n"
    "    raise RuntimeError('no model here')\n"
    "vantrel._run_mcp_server(sys.argv[2:], embedder_host=host)\n")]


@pytest.mark.parametrize("program, message", [
    ("tessel-mcp-server",
     "extensions.embedder.library = \"ngram\" is a Python embedding library, but this server was started without a "
     "Python embedder host to construct it."),
    ("hosted module",
     "--vault is not served by this program, which builds code graphs from source trees: serve a markdown vault "
     "with tessel-mcp-server --vault DIR, or a source tree here with --watch DIR."),
], ids=["plain_server", "hosted_module"])
def test_a_vault_manifest_embedder_stops_start_up_on_every_program(program, message, tmp_path):
    vault = tmp_path / "notes"
    vault.mkdir()
    (vault / "alpha.md").write_text("---\ntitle: Alpha\n---\n")
    (vault / "workspace_mcp.yaml").write_text(
        "trust: {allow_embedder: true}\nextensions: {embedder: {library: ngram, load: eager}}\n")
    (vault / "workspace_mcp.yaml").chmod(0o644)
    asked = tmp_path / "host.log"
    command = PROGRAMS["tessel-mcp-server"] if program == "tessel-mcp-server" else HOSTED_MODULE_SERVER + [str(asked)]
    run = serve(command, ["--vault", str(vault), "--vault-cache", "none"], HANDSHAKE)
    assert run.returncode != 0
    assert message in run.stderr
    assert run.stdout == ""
    assert not asked.exists()
    assert not (vault / ".tessel").exists()
