"""A build from the command line and from Python saves the graph that the rules give for a small tree per parser.

Each tree under tests/fixtures (copied to a temporary directory first, so that a build writes nothing into the
repository) is built once through `vantrel-cli build` and once through `vantrel.build(save_to=...)`. The saved
artifact is listed by `graph_listing --artifact` and compared line by line with the listing checked in beside the
fixture. The Python shop compares whole lines, properties included (the loader's own listing of that tree plus the
Project node and HAS_SOURCE edges that a build adds for the manifest it infers); the other trees compare node ids
and edge endpoints.
"""

import pathlib
import shutil
import subprocess

import pytest

import vantrel
from conftest import BUILD_DIR

FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "fixtures"
CLI = BUILD_DIR / "bin" / "vantrel-cli"
LISTING = BUILD_DIR / "ingest" / "graph_listing"

# (tree, files whose lines together are the expected listing, whether the listing is the endpoints-only form)
TREES = [
    (
        FIXTURES / "loader" / "shop",
        [
            FIXTURES / "loader" / "shop_nodes.tsv",
            FIXTURES / "loader" / "shop_edges.tsv",
            FIXTURES / "build" / "shop_project.tsv",
        ],
        False,
    ),
    (FIXTURES / "build" / "rust", [FIXTURES / "build" / "rust.ids.tsv"], True),
    (FIXTURES / "build" / "go", [FIXTURES / "build" / "go.ids.tsv"], True),
    (FIXTURES / "build" / "typescript", [FIXTURES / "build" / "typescript.ids.tsv"], True),
]


def build_with_cli(tree, artifact):
    run = subprocess.run(
        [str(CLI), "build", str(tree), "--output", str(artifact)], capture_output=True, text=True, check=False
    )
    assert run.returncode == 0, run.stderr


def build_with_python(tree, artifact):
    assert vantrel.build(str(tree), save_to=str(artifact)) is not None


def artifact_listing(artifact, ids_only):
    args = [str(LISTING)] + (["--ids"] if ids_only else []) + ["--artifact", str(artifact)]
    run = subprocess.run(args, capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()


def expected_listing(files):
    lines = []
    for path in files:
        lines.extend(line for line in path.read_text(encoding="utf-8").splitlines() if line)
    return sorted(lines)


@pytest.mark.parametrize("build", [build_with_cli, build_with_python], ids=["command_line", "python"])
@pytest.mark.parametrize("tree, expected_files, ids_only", TREES, ids=["python_shop", "rust", "go", "typescript"])
def test_built_artifact_lists_the_expected_graph(tmp_path, build, tree, expected_files, ids_only):
    for tool in (CLI, LISTING):
        if not tool.exists():
            pytest.fail(f"{tool} is missing: build first")
    # The tree keeps its directory name: a build without a manifest names its Project after it.
    copy = tmp_path / tree.name
    shutil.copytree(tree, copy)
    artifact = tmp_path / "graph.tsl"
    build(copy, artifact)
    assert artifact_listing(artifact, ids_only) == expected_listing(expected_files)
