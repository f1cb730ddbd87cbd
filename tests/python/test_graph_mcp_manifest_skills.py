"""The workspace manifest beside a served graph, through a real stdio MCP session: its skills gated against the
graph and the tool list and published into tool descriptions, prompts and the `skill` loader; its allow-list
narrowing the tools; a manifest the server cannot trust enabling nothing; hostile manifests refused at start-up
with their reasons.
"""

import json
import os
import subprocess

import pytest

from conftest import BUILD_DIR
from test_graph_mcp_writes import Server

SERVER = BUILD_DIR / "bin" / "tessel-mcp-server"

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
        assert "skill" not in bare_surface[0] and not bare_surface[1]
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
], ids=["wrong_type", "ten_megabyte_value", "deep_nesting", "expanding_aliases", "bad_delivery", "allow_list_type"])
def test_hostile_manifest_stops_start_up_with_its_reason(served, tmp_path, content, message):
    manifest = tmp_path / "hostile.yaml"
    manifest.write_text(content)
    run = subprocess.run([str(SERVER), "--graph", str(served), "--mcp-config", str(manifest)], input="",
                         capture_output=True, text=True, timeout=60)
    assert run.returncode != 0
    assert "tessel-mcp-server start-up failed: " in run.stderr
    assert message in run.stderr
    assert run.stdout == ""


def test_mcp_config_that_is_no_file_is_refused(served, tmp_path):
    run = subprocess.run([str(SERVER), "--graph", str(served), "--mcp-config", str(tmp_path)], input="",
                         capture_output=True, text=True, timeout=60)
    assert run.returncode != 0
    assert f"<manifest>: --mcp-config path does not exist: {tmp_path}" in run.stderr
