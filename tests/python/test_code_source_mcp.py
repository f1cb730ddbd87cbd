"""The code-source tools of the graph MCP server, driven over stdio on graphs built by `vantrel-cli build`:
`explore` reports entry points with their numbered source, `read_code_source` answers in text, `cypher_query`
results that name qualified names point at it, and a read-only server on a graph without code offers neither.
"""

import subprocess

import pytest

from conftest import CLI
from test_graph_mcp_writes import Server, skill_notes

PARSER = (
    "class Parser:\n"
    "    def parse(self, text):\n"
    "        return tokenize(text)\n"
    "\n"
    "\n"
    "def tokenize(text):\n"
    "    return text.split()\n"
)
TIP = "Tip: `read_code_source(qualified_name=\u2026)` pulls a matched symbol's source body."


def build(tree, tmp_path):
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    artifact = tmp_path / "graph.tsl"
    run = subprocess.run([str(CLI), "build", str(tree), "--output", str(artifact)], capture_output=True, text=True,
                         check=False)
    assert run.returncode == 0, run.stderr
    return artifact


@pytest.fixture
def code_graph(tmp_path):
    tree = tmp_path / "proj"
    (tree / "pkg").mkdir(parents=True)
    (tree / "pkg" / "parser.py").write_text(PARSER)
    return build(tree, tmp_path)


@pytest.fixture
def served(code_graph):
    server = Server(["--graph", str(code_graph)])
    yield server
    server.close()


# The source tree a graph was built from, named as `source_root` in the manifest beside the graph.
@pytest.fixture
def rooted(code_graph):
    manifest = code_graph.parent / "graph_mcp.yaml"
    manifest.write_text(f"source_root: {code_graph.parent / 'proj'}\n")
    manifest.chmod(0o644)
    server = Server(["--graph", str(code_graph)])
    yield server
    server.close()


SOURCE_READERS = {"read_source", "grep", "list_source", "read_code_source"}


def test_a_graph_alone_serves_the_source_tools_on_the_folder_it_sits_in(served, code_graph):
    names = served.tool_names()
    assert {"cypher_query", "explore"} | SOURCE_READERS <= names
    # A code graph has no Image node, whose files are all that fetch_images hands out.
    assert "fetch_images" not in names
    is_error, text = served.call("list_source", {})
    assert not is_error
    assert text.split("\n\n")[0].split("\n") == sorted(path.name + ("/" if path.is_dir() else "")
                                                        for path in code_graph.parent.iterdir()), text


def test_a_graph_with_a_source_root_in_its_manifest_serves_the_source_tools(rooted):
    names = rooted.tool_names()
    assert SOURCE_READERS <= names
    # A code graph has no Image node, whose files are all that fetch_images hands out.
    assert "fetch_images" not in names
    is_error, text = rooted.call("read_code_source", {"qualified_name": "tokenize"})
    assert not is_error
    assert text.startswith("// tokenize (pkg/parser.py:6-7)\n"), text
    assert "def tokenize(text):\n" in text and "return text.split()" in text


# The lazy skills aimed at each tool, noted in the first answer of a session that has not loaded them.
EXPLORE_NOTES = skill_notes("code_graph_analysis", "explore")
READ_CODE_SOURCE_NOTES = skill_notes("code_review", "read_code_source")


def test_explore_reports_entry_points_and_their_neighbourhood(served):
    is_error, text = served.call("explore", {"query": "tokenize"})
    assert not is_error
    assert text.startswith("## Query\n\n`tokenize`\n\n## Entry points (1)\n\n"
                           "1. **Function `proj.pkg.parser.tokenize`** \u2014 `pkg/parser.py:6-7`\n"), text
    assert "- Function `proj.pkg.parser.Parser.parse` \u2014 `pkg/parser.py:2-3`\n" in text
    # The folder the graph sits in is the source root and the tree is below it, not in it: the slice is reported
    # unreadable rather than read from wherever the recorded path happens to lead.
    assert text.endswith("### `pkg/parser.py`\n_could not read source_\n\n" + EXPLORE_NOTES), text


# A call that cannot report (no query) is an error result; a search that matches nothing is a report.
@pytest.mark.parametrize("arguments, failed, expected", [
    ({}, True, "explore: missing required argument `query`."),
    ({"query": 3}, True, "explore: missing required argument `query`."),
    ({"query": "nothing_like_it"}, False,
     "## Query\n\n`nothing_like_it`\n\n_No matching Function, Class, Struct, Mixin, Interface, Trait, Protocol or Enum node in this graph._\n"),
])
def test_explore_answers_failures_as_text(served, arguments, failed, expected):
    assert served.call("explore", arguments) == (failed, expected + EXPLORE_NOTES)


# Neither answer reads any source: both are error results.
@pytest.mark.parametrize("arguments, expected", [
    ({}, "read_code_source: missing required argument `qualified_name`."),
    ({"qualified_name": "no_such_thing"},
     "read_code_source: graph.source(no_such_thing) returned no match. Try passing `node_type` or using a different "
     "qualified name."),
])
def test_read_code_source_answers_as_text(rooted, arguments, expected):
    assert rooted.call("read_code_source", arguments) == (True, expected + READ_CODE_SOURCE_NOTES)


def test_cypher_results_naming_qualified_names_carry_the_tip_once(rooted):
    is_error, text = rooted.cypher("MATCH (f:Function) RETURN f.title AS qualified_name ORDER BY qualified_name")
    assert not is_error, text
    assert text.count(TIP) == 1
    assert f"\n\n{TIP}" in text
    is_error, text = rooted.cypher("MATCH (f:Function) RETURN f.title AS name")
    assert not is_error and TIP not in text


# A manifest that allows only the query tools: no read_code_source is listed.
@pytest.fixture
def query_only(code_graph):
    manifest = code_graph.parent / "graph_mcp.yaml"
    manifest.write_text("extensions: {tools_allow: [cypher_query, explore]}\n")
    manifest.chmod(0o644)
    server = Server(["--graph", str(code_graph)])
    yield server
    server.close()


def test_a_server_that_lists_no_read_code_source_gives_no_tip_naming_it(query_only):
    assert "read_code_source" not in query_only.tool_names()
    is_error, text = query_only.cypher("MATCH (f:Function) RETURN f.title AS qualified_name ORDER BY qualified_name")
    assert not is_error, text
    assert TIP not in text
    assert "read_code_source" not in text
