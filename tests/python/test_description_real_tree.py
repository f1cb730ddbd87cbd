"""The description the graph MCP server gives of graphs built from real trees by `vantrel build`, saved and
served: every count, endpoint list, value, sample, coverage figure and example query it states is asked of the
same graph again through Cypher, in the overview, in the detail of the largest node type and in the listing of
every relationship type; and each list stays within the bounds of the graph's size tier.
"""

import subprocess

import pytest

from conftest import BUILD_DIR, CLI, REPO_ROOT, stdlib_or_skip
from description_truth import check_graph

SERVER = BUILD_DIR / "bin" / "tessel-mcp-server"

TREES = {
    "python_standard_library": lambda: stdlib_or_skip(),
    "engine_description": lambda: REPO_ROOT / "engine" / "src" / "graph" / "description",
    "graph_mcp_server": lambda: REPO_ROOT / "graph-mcp-server" / "src",
}


@pytest.mark.parametrize("tree", sorted(TREES))
def test_every_stated_figure_is_true_of_the_graph(tree, tmp_path):
    for tool in (CLI, SERVER):
        if not tool.exists():
            pytest.fail(f"{tool} is missing: build first")
    graph = tmp_path / "tree.tsl"
    built = subprocess.run([str(CLI), "build", str(TREES[tree]()), "--output", str(graph)],
                           capture_output=True, text=True)
    assert built.returncode == 0, built.stderr
    findings, sizes = check_graph(SERVER, graph)
    assert findings.untrue == [], "\n".join(findings.untrue[:40])
    # Each graph states far more than this; a count this low means the documents lost their sections.
    assert findings.checked >= 40, (findings.checked, sizes)
