import json
import os
import pathlib
import shutil
import subprocess
import sys

REPO_ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("VANTREL_BUILD_DIR", REPO_ROOT / "build"))
PYTHON_TREE = BUILD_DIR / "python"

# The tests import the package the build assembled, never a copy installed elsewhere.
sys.path.insert(0, str(PYTHON_TREE))

import pytest  # noqa: E402  (after the path change on purpose: nothing here imports the package)

# The standard library of the system's Python: the real corpus the parser and resolution checks read.
STDLIB = pathlib.Path("/usr/lib/python3.11")
# Real projects of the languages whose sources no Debian package installs (its README names them).
CORPORA = pathlib.Path(os.environ.get("VANTREL_CORPORA", REPO_ROOT.parent / "shared" / "corpora"))


def built_tool(name):
    """The path of a tool the build put under ingest/; `make test` builds them all, so a missing one is a fault."""
    path = BUILD_DIR / "ingest" / name
    if not path.exists():
        pytest.fail(f"{path} is missing: build first")
    return path


def listing_and_ctags():
    """The parse listing tool, for a cross-check whose independent reader is universal-ctags."""
    tool = built_tool("language_parse_listing")
    if shutil.which("ctags") is None:
        pytest.fail("universal-ctags is missing: scripts/setup installs it")
    return tool


def corpus_or_skip(name, suffixes):
    """The sorted source files of one project under the shared corpora that sit beside the checkout (a copy of
    them beside every clone CI tests), or a skip where they are not."""
    root = CORPORA / name
    if not root.is_dir():
        pytest.skip(f"{root} is not on this machine: the shared corpora sit beside the checkout")
    return root, sorted(path for path in root.rglob("*") if path.suffix in suffixes and path.is_file())


def stdlib_or_skip():
    """The standard library tree, or a skip where this machine has none."""
    if not STDLIB.is_dir():
        pytest.skip(f"{STDLIB} is not on this machine")
    return STDLIB


# The command line the build made, and the small shop tree whose graph the command-line tests query.
CLI = BUILD_DIR / "bin" / "vantrel-cli"
SHOP = REPO_ROOT / "tests" / "fixtures" / "loader" / "shop"


def query_graph(graph, text):
    """The rows `vantrel-cli query` answers for `text` on a saved graph."""
    run = subprocess.run(
        [str(CLI), "query", "--graph", str(graph), "--format", "json", text], capture_output=True, text=True
    )
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)["rows"]


def fixture_graphs(tmp_path_factory, fixtures):
    """A function that builds the graph of the tree `fixtures / name` once per name, from a copy, so that
    nothing is written into the repository, and returns the graph's path."""
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    graphs = {}

    def build(name):
        if name not in graphs:
            out = tmp_path_factory.mktemp(name)
            tree = out / name
            shutil.copytree(fixtures / name, tree)
            graph = out / "graph.tsl"
            run = subprocess.run([str(CLI), "build", str(tree), "--output", str(graph)], capture_output=True, text=True)
            assert run.returncode == 0, run.stderr
            graphs[name] = graph
        return graphs[name]

    return build


@pytest.fixture(scope="module")
def shop_graph(tmp_path_factory):
    """A graph built by `vantrel-cli build` from a copy of the shop tree, once per test module."""
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    out = tmp_path_factory.mktemp("shop")
    tree = out / SHOP.name
    shutil.copytree(SHOP, tree)
    artifact = out / "graph.tsl"
    run = subprocess.run([str(CLI), "build", str(tree), "--output", str(artifact)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return artifact
