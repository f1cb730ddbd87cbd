"""The workspace manifest beside a served graph, through a real stdio MCP session: its skills gated against the
graph and the tool list and published into tool descriptions, prompts and the `skill` loader; its allow-list
narrowing the tools; a manifest the server cannot trust enabling nothing; hostile manifests refused at start-up
with their reasons.
"""

import json
import os
import shutil
import subprocess

import pytest

from conftest import BUILD_DIR, CLI, SHOP
from test_graph_mcp_writes import Server

SERVER = BUILD_DIR / "bin" / "vantrel-mcp"  # the code-review composition

MANIFEST = """\
extensions:
  tools_allow: [cypher_query, graph_overview]
skills:
  - name: shop_queries
    description: "Querying the shop graph"
    body: "Count before you list."
    references_tools: [cypher_query]
  - name: functions_only
    description: "Needs functions"
    body: "F"
    applies_when: {graph_has_node_type: [Function]}
  - name: absent_type
    description: "Needs a type no graph has"
    body: "A"
    applies_when: {graph_has_node_type: [NoSuchTypeAnywhere]}
  - name: function_names
    description: "Needs a recorded property"
    body: "P"
    applies_when: {graph_has_property: {node_type: Function, prop_name: qualified_name}}
  - name: unknown_property
    description: "Needs a property no node has"
    body: "U"
    applies_when: {graph_has_property: {node_type: Function, prop_name: no_such_property}}
  - name: needs_extension
    description: "Needs an extension"
    body: "E"
    applies_when: {extension_enabled: csv_http_server}
"""

PROJECT_SKILL = """\
---
name: overview_first
description: Start from the overview
references_tools: [graph_overview]
delivery: eager
---
Call graph_overview before anything else.
"""


@pytest.fixture
def served(shop_graph, tmp_path):
    path = tmp_path / "served.tsl"
    path.write_bytes(shop_graph.read_bytes())
    return path


def write_manifest(graph):
    manifest = graph.with_name("served_mcp.yaml")
    manifest.write_text(MANIFEST)
    os.chmod(manifest, 0o644)  # the server uses a found manifest only when no one else may write it
    skills = graph.with_name("served_mcp.skills")
    skills.mkdir()
    (skills / "overview_first.md").write_text(PROJECT_SKILL)
    return manifest


def surface(server):
    tools = {tool["name"]: tool.get("description", "") for tool in server.request("tools/list", {})["tools"]}
    prompts = {prompt["name"] for prompt in server.request("prompts/list", {})["prompts"]}
    return tools, prompts


def test_manifest_skills_are_gated_and_published(served):
    write_manifest(served)
    server = Server(["--graph", str(served)])
    try:
        functions = server.request("tools/call", {"name": "cypher_query", "arguments": {
            "query": "MATCH (n:Function) RETURN count(n) AS c"}})["structuredContent"]["rows"][0][0]
        assert functions > 0  # the shop tree defines functions, so the graph conditions below can hold
        tools, prompts = surface(server)
        # The allow-list narrowed the graph tools; the loader comes after it, and the method server's own
        # expansion tool is not a route the list governs.
        assert set(tools) == {"cypher_query", "graph_overview", "skill", "expand_response"}
        assert prompts == {"shop_queries", "overview_first", "functions_only", "function_names"}
        # The listing adds its preview note after the stored description, blocks included.
        assert (
            "\n\n<!-- mcp-skill:shop_queries -->\n\n## When to use\n\nQuerying the shop graph\n\n"
            "Load the full methodology with skill(\"shop_queries\") before first use.") in tools["cypher_query"]
        assert (
            "\n\n<!-- mcp-skill:overview_first -->\n\n## When to use\n\nStart from the overview\n\n## Methodology\n\n"
            "Call graph_overview before anything else.") in tools["graph_overview"]
        assert server.call("skill", {"name": "shop_queries"}) == (False, "Count before you list.\n")
        is_error, text = server.call("skill", {"name": "absent_type"})
        assert is_error and text.startswith("No skill named \"absent_type\" is active in this session.")
        prompt = server.request("prompts/get", {"name": "overview_first"})
        assert prompt["messages"][0]["content"]["text"] == "Call graph_overview before anything else.\n"
    finally:
        server.close()


def test_manifest_others_may_write_enables_nothing(served):
    bare = Server(["--graph", str(served)])
    try:
        bare_surface = surface(bare)
    finally:
        bare.close()
    manifest = write_manifest(served)
    os.chmod(manifest, 0o666)
    server = Server(["--graph", str(served)])
    try:
        assert surface(server) == bare_surface
        # Without a manifest the program's own layers are served, and none of the untrusted manifest's skills,
        # project skills or tool allow-list reach the surface.
        assert bare_surface[1] == OWN_LAYERS
        assert {"skill", "explore"} <= set(bare_surface[0])
        assert "shop_queries" not in bare_surface[0]["cypher_query"]
    finally:
        server.close()


@pytest.mark.parametrize("content, message", [
    ("tools: 3\n", "tools must be a list"),
    ("name: \"" + "x" * (10 << 20) + "\"\n", "more than a manifest may hold (1048576 bytes)"),
    ("extensions: " + "[" * 5000 + "]" * 5000 + "\n", "YAML parse error: "),
    ("extensions:\n  a: &a [x, x, x, x, x, x, x, x, x, x]\n" + "".join(
        f"  a{i}: &a{i} [{', '.join(['*a' if i == 1 else f'*a{i - 1}'] * 10)}]\n" for i in range(1, 9)),
     "document holds more than 100000 values"),
    ("skills: [{name: s, description: d, body: b, delivery: Lazy}]\n",
     "skills[0]: inline skill `delivery` must be one of [\"eager\", \"lazy\"], got String(\"Lazy\")"),
    ("extensions: {tools_allow: grep}\n", "extensions.tools_allow must be a list of tool names"),
    ("extensions: {embedder: {library: sentence_transformers}}\n",
     "extensions.embedder is disabled unless the manifest explicitly sets trust.allow_embedder: true"),
    ("trust: {allow_embedder: true}\nextensions: {embedder: {library: sentence_transformers}}\n",
     "extensions.embedder.library = \"sentence_transformers\" is a Python embedding library, but this server was "
     "started without a Python embedder host to construct it."),
], ids=["wrong_type", "ten_megabyte_value", "deep_nesting", "expanding_aliases", "bad_delivery", "allow_list_type",
        "untrusted_embedder", "embedder_without_host"])
def test_hostile_manifest_stops_start_up_with_its_reason(served, tmp_path, content, message):
    manifest = tmp_path / "hostile.yaml"
    manifest.write_text(content)
    run = subprocess.run([str(SERVER), "--graph", str(served), "--mcp-config", str(manifest)], input="",
                         capture_output=True, text=True, timeout=60)
    assert run.returncode != 0
    assert "vantrel-mcp start-up failed: " in run.stderr
    assert message in run.stderr
    assert run.stdout == ""


def test_mcp_config_that_is_no_file_is_refused(served, tmp_path):
    run = subprocess.run([str(SERVER), "--graph", str(served), "--mcp-config", str(tmp_path)], input="",
                         capture_output=True, text=True, timeout=60)
    assert run.returncode != 0
    assert f"<manifest>: --mcp-config path does not exist: {tmp_path}" in run.stderr


# The server's own documents offered on a code graph that serves recipes and no writes; the folder the graph sits
# in is its source root, so the source tools' documents are offered too.
CODE_GRAPH_DOCUMENTS = {"cypher_query", "graph_overview", "explore", "code_graph_analysis", "code_graph_views",
                        "recipe_queries", "read_source", "grep", "list_source", "read_code_source"}
# The skill the program adds to every session, served in the same layers as the documents above.
PRODUCER_SKILLS = {"code_review"}
OWN_LAYERS = CODE_GRAPH_DOCUMENTS | PRODUCER_SKILLS


def serve_with_manifest(graph, content, *arguments):
    manifest = graph.with_name("served_mcp.yaml")
    manifest.write_text(content)
    os.chmod(manifest, 0o644)
    return Server(["--graph", str(graph), *arguments])


def offered(server):
    return {prompt["name"] for prompt in server.request("prompts/list", {})["prompts"]}


@pytest.mark.parametrize("content, expected", [
    ("skills: [true]\n", OWN_LAYERS),
    ("skills:\n  - true\n  - {name: extra, description: d, body: b}\n", OWN_LAYERS | {"extra"}),
    ("skills:\n  - true\n  - {name: graph_overview, description: Mine, body: Replaced}\n", OWN_LAYERS),
    ("skills: []\n", set()),
    # A manifest without a `skills` key does not keep out the layers of a program that adds skills of its own.
    ("extensions: {}\n", OWN_LAYERS),
], ids=["admitted", "admitted_beside_inline", "inline_replaces_builtin", "empty_list", "no_skills_key"])
def test_own_documents_are_served_only_when_the_manifest_admits_them(served, content, expected):
    server = serve_with_manifest(served, content)
    try:
        assert offered(server) == expected
        # The GitHub and repository documents apply only where their tools are registered, which they are not here.
        assert not {"github_issues", "repo_management"} & offered(server)
        if "Replaced" in content:
            assert server.call("skill", {"name": "graph_overview"}) == (False, "Replaced\n")
    finally:
        server.close()


def test_lazy_document_note_comes_once_per_session(served):
    server = serve_with_manifest(served, "skills: [true]\n")
    note = ("Skill \"graph_overview\" applies to this tool and has not been loaded this session — "
            "call skill(\"graph_overview\").")
    other = "Skill \"code_graph_analysis\" applies to this tool and has not been loaded"
    try:
        tools, _ = surface(server)
        assert "Load the full methodology with skill(\"graph_overview\") before first use." in tools["graph_overview"]
        is_error, before = server.call("graph_overview", {})
        assert not is_error and before.count(note) == 1 and before.count(other) == 1, before
        # The session has been pointed at both: later answers, before and after a skill is loaded, carry no note.
        is_error, again = server.call("graph_overview", {})
        assert not is_error and "applies to this tool" not in again
        is_error, body = server.call("skill", {"name": "graph_overview"})
        assert not is_error and body.startswith("\n# `graph_overview` methodology\n")
        is_error, after = server.call("graph_overview", {})
        assert not is_error and "applies to this tool" not in after
    finally:
        server.close()


def test_code_graph_documents_follow_the_served_graph(served):
    server = serve_with_manifest(served, "skills: [true]\n", "--writable")
    code_documents = {"explore", "code_graph_analysis", "code_graph_views"}
    try:
        before = offered(server)
        assert code_documents <= before and "save_graph" in before
        assert server.call("create_graph", {"path": "empty.tsl"})[0] is False
        after_empty = offered(server)
        assert not code_documents & after_empty and {"cypher_query", "graph_overview", "save_graph"} <= after_empty
        assert server.call("load_graph", {"path": "served.tsl"})[0] is False
        assert offered(server) == before
    finally:
        server.close()


def test_graph_carried_skill_is_served_beside_the_own_documents(tmp_path):
    tree = tmp_path / "shop"
    shutil.copytree(SHOP, tree)
    graph = tmp_path / "served.tsl"
    built = subprocess.run([str(CLI), "build", str(tree), "--output", str(graph), "--embed-skills"],
                           capture_output=True, text=True)
    assert built.returncode == 0, built.stderr
    server = serve_with_manifest(graph, "skills: [true]\n")
    try:
        assert "code_review" in offered(server)
        is_error, body = server.call("skill", {"name": "code_review"})
        assert not is_error and "## Findings and honesty" in body
    finally:
        server.close()
    server = serve_with_manifest(graph, "skills: []\n")
    try:
        assert "code_review" not in offered(server)
    finally:
        server.close()


def test_a_typed_tool_carries_its_skill_note_once(served):
    server = serve_with_manifest(served, "skills: [true]\n", "--writable")
    note = ("Skill \"save_graph\" applies to this tool and has not been loaded this session — "
            "call skill(\"save_graph\").")
    try:
        is_error, text = server.call("save_graph", {})
        assert not is_error and text.count(note) == 1, text
    finally:
        server.close()


def test_bare_overview_is_framed_by_prefix_catalogue_and_skills_index(served):
    server = serve_with_manifest(served, "overview_prefix: \"Shop graph.\"\nskills: [true]\n")
    try:
        names = offered(server)
        is_error, bare = server.call("graph_overview", {})
        assert not is_error
        assert bare.startswith("Shop graph.\n<active_graph ")
        catalog = ('<query-catalog recipes="1" queries="7" list-tool="list_recipe_queries" '
                   'run-tool="run_recipe_query" names="code_review"/>')
        index_head = f'<skills count="{len(names)}" get-via="skill(name)">\n'
        assert "</graph>\n" + catalog + "\n" + index_head in bare
        index = bare[bare.index(index_head) + len(index_head):bare.index("\n</skills>")]
        listed = {line.split(" ")[0]: line for line in index.split("\n")}
        assert set(listed) == names
        assert listed["graph_overview"] == ("graph_overview [lazy] — Read the active graph's schema — node types, "
                                            "property shapes (with example values), edge connectivity.")
        assert listed["cypher_query"].startswith("cypher_query [eager] — ")
        # A drill-down, or an argument that only repeats the default, is not bare: none of the framing.
        for arguments in ({"cypher": False}, {"types": []}):
            is_error, drilled = server.call("graph_overview", arguments)
            assert not is_error and drilled.startswith("<active_graph ")
            assert "<query-catalog" not in drilled and "<skills count=" not in drilled
    finally:
        server.close()


def test_skills_index_follows_the_served_graph(served):
    server = serve_with_manifest(served, "skills: [true]\n", "--writable")
    try:
        assert "\nexplore [lazy] — " in server.call("graph_overview", {})[1]
        assert server.call("create_graph", {"path": "empty.tsl"})[0] is False
        _, empty = server.call("graph_overview", {})
        assert f'<skills count="{len(offered(server))}" ' in empty and "\nexplore [lazy]" not in empty
    finally:
        server.close()


def test_bare_overview_wipes_the_export_directory_when_asked(served):
    temp = served.with_name("temp")
    (temp / "nested").mkdir(parents=True)
    (temp / "a.csv").write_text("a")
    (temp / "nested" / "b.csv").write_text("b")
    outside = served.with_name("outside.txt")
    outside.write_text("kept")
    (temp / "link").symlink_to(outside)
    server = serve_with_manifest(served, "builtins: {temp_cleanup: on_overview}\n")
    try:
        assert server.call("graph_overview", {"types": ["Function"]})[0] is False
        assert sorted(p.name for p in temp.iterdir()) == ["a.csv", "link", "nested"]
        assert server.call("graph_overview", {})[0] is False
        assert temp.is_dir() and not any(temp.iterdir())
        assert outside.read_text() == "kept"
    finally:
        server.close()


def test_missing_declared_skills_directory_stops_start_up(served):
    manifest = served.with_name("served_mcp.yaml")
    manifest.write_text("skills: [true, packs]\n")
    os.chmod(manifest, 0o644)
    run = subprocess.run([str(SERVER), "--graph", str(served)], input="", capture_output=True, text=True, timeout=60)
    assert run.returncode != 0
    assert (f"vantrel-mcp start-up failed: skill path \"packs\" (resolved to {served.parent / 'packs'}) does not "
            f"exist or is not a directory. Declared by `skills:` in {manifest}. Create the directory, or drop the "
            "entry — a skills path that is not there disables every skill in the session, bundled ones included."
            ) in run.stderr
    assert run.stdout == ""


BUDGET_WARNING = "skill bodies exceed the session budget: nothing is dropped and nothing is truncated"


@pytest.mark.parametrize("last_body", [1531, 1532], ids=["at_budget", "one_byte_over"])
def test_session_budget_is_warned_about_but_never_enforced(served, last_body):
    # Five inline skills, each under the per-skill limit, whose bodies add up to the budget or one byte more.
    sizes = [16000] * 4 + [last_body]
    manifest = served.with_name("served_mcp.yaml")
    manifest.write_text("skills:\n" + "".join(
        f"  - {{name: s{i}, description: d, body: \"{'x' * size}\"}}\n" for i, size in enumerate(sizes)))
    os.chmod(manifest, 0o644)
    requests = [{"jsonrpc": "2.0", "id": 0, "method": "initialize", "params": {
        "protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "pytest", "version": "1"}}}]
    requests += [{"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
                  "params": {"name": "skill", "arguments": {"name": f"s{i}"}}} for i in range(len(sizes))]
    run = subprocess.run([str(SERVER), "--graph", str(served)], capture_output=True, text=True, timeout=60,
                         input="".join(json.dumps(r) + "\n" for r in requests))
    assert run.returncode == 0, run.stderr
    answers = [json.loads(line) for line in run.stdout.splitlines()][1:]
    bodies = [answer["result"]["content"][0]["text"] for answer in answers]
    assert all(not answer["result"]["isError"] for answer in answers)  # every skill is still served
    total = sum(len(body.encode()) for body in bodies)
    assert total in (65536, 65537)
    if total > 65536:
        assert (f"{BUDGET_WARNING}" in run.stderr and "total_bytes=65537 limit=65536 over_by=1" in run.stderr)
    else:
        assert BUDGET_WARNING not in run.stderr


GITHUB_TOOLS = {"github_api", "github_issues", "screen_stargazers"}


@pytest.mark.parametrize("manifest, token, registered", [
    ("builtins: {github: true}\n", "ghp_product_test_token", GITHUB_TOOLS),
    ("builtins: {github: true, screen_stargazers: false}\n", "ghp_product_test_token", {"github_api", "github_issues"}),
    ("builtins: {github: true, screen_stargazers: true}\n", "ghp_product_test_token", GITHUB_TOOLS),
    ("builtins: {github: true}\n", None, set()),
    ("builtins: {github: false}\n", "ghp_product_test_token", set()),
    ("builtins: {github: false, screen_stargazers: true}\n", "ghp_product_test_token", set()),
    ("skills: [true]\n", "ghp_product_test_token", set()),
], ids=["asked_with_token", "screening_switched_off", "screening_asked", "asked_without_token", "switched_off",
        "screening_without_github", "not_asked"])
def test_github_tools_follow_the_manifest_and_a_reachable_token(served, monkeypatch, manifest, token, registered):
    monkeypatch.delenv("GH_TOKEN", raising=False)
    if token is None:
        monkeypatch.delenv("GITHUB_TOKEN", raising=False)
    else:
        monkeypatch.setenv("GITHUB_TOKEN", token)
    server = serve_with_manifest(served, manifest)
    try:
        names = {tool["name"] for tool in server.request("tools/list", {})["tools"]}
        assert names & GITHUB_TOOLS == registered, sorted(names)
    finally:
        server.close()
