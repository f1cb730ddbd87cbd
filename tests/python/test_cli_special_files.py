"""`vantrel-cli` where a pipe stands in place of the artifact or its sidecar.

Opening a pipe waits for the other end, so a command that opens one it did not make never ends by itself.
Every case must end with the command's own answer: a refusal that names the path, or a build that replaces
the pipe with its sidecar. The pipes are made in a temporary directory when the test runs.
"""

import json
import os
import stat
import subprocess

import pytest

from conftest import BUILD_DIR

CLI = BUILD_DIR / "bin" / "vantrel-cli"
# Only keeps a command that waits on a pipe from holding the whole run; no case asserts anything about time.
HANG_GUARD_SECONDS = 120


def run(*argv):
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    try:
        return subprocess.run([str(CLI), *map(str, argv)], capture_output=True, text=True, timeout=HANG_GUARD_SECONDS)
    except subprocess.TimeoutExpired:
        pytest.fail(f"vantrel-cli {' '.join(map(str, argv))} did not end: it waits on a pipe")


@pytest.fixture
def source(tmp_path):
    tree = tmp_path / "src"
    tree.mkdir()
    (tree / "m.py").write_text("def f():\n    return 1\n")
    return tree


def is_pipe(path):
    return stat.S_ISFIFO(os.lstat(path).st_mode)


def test_build_replaces_a_pipe_shipped_at_the_sidecar_path(source):
    (source / ".tessel").mkdir()
    sidecar = source / ".tessel" / "code-review.tsl.meta.json"
    os.mkfifo(sidecar)
    built = run("build", source)
    assert built.returncode == 0, built.stderr
    assert stat.S_ISREG(os.lstat(sidecar).st_mode)
    assert json.loads(sidecar.read_text())["format"] == 2
    status = run("status", "-o", source / ".tessel" / "code-review.tsl", "--format", "json")
    assert status.returncode == 0, status.stderr
    assert json.loads(status.stdout)["status"] == "fresh"


@pytest.mark.parametrize(
    "command, status, stream, text",
    [
        (["status", "-o"], 1, "stderr", "error: could not read {sidecar}: not a regular file\n"),
        (["query", "MATCH (n:File) RETURN count(n) AS n", "-g"], 0, "stderr",
         "warning: freshness could not be verified: could not read {sidecar}\n1 row(s)\n"),
    ],
    ids=["status", "query"],
)
def test_a_pipe_sidecar_is_refused_as_unreadable(source, tmp_path, command, status, stream, text):
    graph = tmp_path / "g.tsl"
    built = run("build", source, "-o", graph)
    assert built.returncode == 0, built.stderr
    sidecar = f"{graph}.meta.json"
    os.remove(sidecar)
    os.mkfifo(sidecar)
    result = run(*command, graph)
    assert result.returncode == status, result.stderr
    assert getattr(result, stream) == text.format(sidecar=os.path.realpath(graph) + ".meta.json")
    assert is_pipe(sidecar)


@pytest.mark.parametrize(
    "command, text",
    [
        (["query", "MATCH (n) RETURN n", "-g"], "error: graph artifact is not a regular file: {given}\n"),
        (["status", "-o"], "error: not a regular file: {canonical}\n"),
        (["build", "{source}", "-o"], "error: refusing to write the graph to {given}: it exists and is not a regular file\n"),
    ],
    ids=["query", "status", "build"],
)
def test_a_pipe_in_place_of_the_graph_is_refused(source, tmp_path, command, text):
    graph = tmp_path / "pipe.tsl"
    os.mkfifo(graph)
    # A readable sidecar beside it, so that status goes on to fingerprint the artifact itself.
    sidecar = {"format": 2, "source": str(source.resolve()), "revisions": [], "fingerprint": "x"}
    (tmp_path / "pipe.tsl.meta.json").write_text(json.dumps(sidecar))
    argv = [part.format(source=source) for part in command]
    result = run(*argv, graph)
    assert result.returncode == 1, result.stderr
    assert result.stderr == text.format(given=graph, canonical=os.path.realpath(graph))
    assert is_pipe(graph)
