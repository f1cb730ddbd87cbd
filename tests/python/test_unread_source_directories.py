"""A source tree holding a directory that cannot be listed: the build goes on without it but says so, and
`status` does not call a graph fresh that it could not check whole.

As root, permission bits deny nothing, so the directory that cannot be listed is one whose path is longer than
the system takes (PATH_MAX): a chain of long names made through descriptors of open directories."""

import json
import os
import subprocess

import pytest

from conftest import CLI

NAME = "d" * 200
PATH_MAX = os.pathconf("/", "PC_PATH_MAX")


class DeepChain:
    """Directories with 200-byte names below `parent`, down to the first one whose path reaches PATH_MAX."""

    def __init__(self, parent):
        self.levels = (PATH_MAX - 1 - len(os.fsencode(parent))) // (len(NAME) + 1) + 1
        self.fds = [os.open(parent, os.O_RDONLY | os.O_DIRECTORY)]
        for _ in range(self.levels):
            os.mkdir(NAME, dir_fd=self.fds[-1])
            self.fds.append(os.open(NAME, os.O_RDONLY | os.O_DIRECTORY, dir_fd=self.fds[-1]))
        self.unlistable = os.path.join(parent, *[NAME] * self.levels)

    def write(self, level, name, text):
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=self.fds[level])
        with os.fdopen(fd, "w") as out:
            out.write(text)

    def close(self):
        for fd in self.fds:
            os.close(fd)


@pytest.fixture
def tree(tmp_path):
    root = tmp_path / "tree"
    root.mkdir()
    (root / "top.py").write_text("def top():\n    return 1\n")
    chain = DeepChain(str(root))
    chain.write(chain.levels, "deep.py", "def deep():\n    return 2\n")
    yield root, chain
    chain.close()


def run_cli(*arguments):
    return subprocess.run([str(CLI), *arguments], capture_output=True, text=True)


def unread_warning(directory):
    return (f"warning: could not read source directory {directory}: File name too long; "
            "the graph leaves out whatever it holds\n")


def test_build_names_the_directory_it_could_not_read_and_keeps_the_rest(tree, tmp_path):
    root, chain = tree
    artifact = tmp_path / "out.tsl"
    built = run_cli("build", str(root), "--output", str(artifact), "--format", "json")
    assert built.returncode == 0, built.stderr
    assert built.stderr == unread_warning(chain.unlistable)
    summary = json.loads(built.stdout)
    assert (summary["status"], summary["fresh"]) == ("built", False)
    files = run_cli("query", "-g", str(artifact), "--format", "json", "MATCH (f:File) RETURN f.path ORDER BY f.path")
    assert files.returncode == 0, files.stderr
    assert [row[0] for row in json.loads(files.stdout)["rows"]] == ["top.py"]


def test_build_of_a_tree_read_whole_warns_of_nothing(tmp_path):
    root = tmp_path / "tree"
    root.mkdir()
    (root / "top.py").write_text("def top():\n    return 1\n")
    built = run_cli("build", str(root), "--output", str(tmp_path / "out.tsl"), "--format", "json")
    assert built.returncode == 0, built.stderr
    assert built.stderr == ""
    assert json.loads(built.stdout)["fresh"] is True


@pytest.mark.parametrize("edit_deep_file", [False, True], ids=["unchanged", "deep_file_edited"])
def test_status_does_not_call_fresh_a_tree_it_could_not_read(tree, tmp_path, edit_deep_file):
    root, chain = tree
    artifact = tmp_path / "out.tsl"
    assert run_cli("build", str(root), "--output", str(artifact)).returncode == 0
    if edit_deep_file:
        chain.write(chain.levels, "deep.py", "def deep():\n    return 3\n")
    status = run_cli("status", "-o", str(artifact))
    assert (status.returncode, status.stdout) == (1, "")
    assert status.stderr == f"error: could not read source directory {chain.unlistable}: File name too long\n"


def test_query_warns_that_freshness_could_not_be_verified(tree, tmp_path):
    root, chain = tree
    artifact = tmp_path / "out.tsl"
    assert run_cli("build", str(root), "--output", str(artifact)).returncode == 0
    answered = run_cli("query", "-g", str(artifact), "MATCH (f:File) RETURN count(f) AS n")
    assert answered.returncode == 0, answered.stderr
    assert answered.stderr.startswith(
        f"warning: freshness could not be verified: could not read source directory {chain.unlistable}\n")
    refused = run_cli("query", "-g", str(artifact), "--require-fresh", "MATCH (f:File) RETURN count(f) AS n")
    assert refused.returncode == 3
