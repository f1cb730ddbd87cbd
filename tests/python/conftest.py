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


# `make test` runs the files on several workers (pytest-xdist, `--dist loadgroup`). A file is a unit of work that
# one worker runs whole, so that its module fixtures (a graph built once, an oracle's reading of a corpus) are made
# once, as in a serial run. A file whose long tests share nothing costly says so with `spread`, and its parts go
# to different workers: `spread()` makes each test a unit, `spread(by=NAME)` each value of the module fixture NAME
# (pytest makes such a fixture once per value in a serial run too, and runs a value's tests together).
# A unit holding a test marked `long_running` (minutes where the rest take seconds) is handed out before the
# others: started last, it would run on alone while the other workers stand idle.
MARKERS = (
    "spread(by=None): the tests of this file, or its tests of one value of the module fixture `by`, may run on "
    "different workers; nothing costly is made for more than one of them",
    "long_running: the test (or the module fixture it is marked for) takes minutes; its unit of work starts first",
)


def pytest_configure(config):
    for marker in MARKERS:
        config.addinivalue_line("markers", marker)


# pytest-xdist reads a unit's name after the last "@" of a test's id, and only where no "]" follows.
UNIT_NAME_SAFE = str.maketrans("[]@", "()_")


def work_unit(item):
    """The name of the unit of work `item` belongs to: its file, or one spread part of it."""
    unit = item.path.stem
    spread = item.get_closest_marker("spread")
    if spread is None:
        return unit
    by = spread.kwargs.get("by")
    if by is None:
        return f"{unit}::{item.name}".translate(UNIT_NAME_SAFE)
    params = getattr(item, "callspec", None)
    if params is None or by not in params.params:
        # A test of the file that does not use the fixture goes with the rest of the file.
        return unit
    return f"{unit}:{params.params[by]}".translate(UNIT_NAME_SAFE)


# Around the other hooks: each test is marked with its unit before pytest-xdist's own hook reads the mark, and
# once pytest has put the tests that share a fixture side by side, the units with a long test move to the front
# (each unit's tests in the order they had, the rest as collected). The order is the same on every worker, which
# pytest-xdist checks, and it hands the units out in this order.
@pytest.hookimpl(hookwrapper=True)
def pytest_collection_modifyitems(items):
    unit_of = {}
    for item in items:
        unit_of[id(item)] = work_unit(item)
        item.add_marker(pytest.mark.xdist_group(unit_of[id(item)]))
    yield
    units = [unit_of[id(item)] for item in items]
    long_units = {unit for unit, item in zip(units, items) if item.get_closest_marker("long_running")}
    ranked = sorted(range(len(items)), key=lambda index: (units[index] not in long_units, index))
    items[:] = [items[index] for index in ranked]
