"""A source tree holding a directory that cannot be listed, or a source file that cannot be read: the build goes
on without it but says so, and `status` does not call a graph fresh that it could not check whole.

As root, permission bits deny nothing, so what cannot be read is what has a path longer than the system takes
(PATH_MAX): below a chain of long names made through descriptors of open directories, the first directory
past the limit, or a file with a long name in the last directory within it."""

import json
import os
import subprocess

import pytest

from conftest import CLI

NAME = "d" * 200
PATH_MAX = os.pathconf("/", "PC_PATH_MAX")


class DeepChain:
    """Directories with 200-byte names below `parent`, down to the first one whose path reaches PATH_MAX."""

    def __init__(self, parent, past_the_limit):
        self.levels = (PATH_MAX - 1 - len(os.fsencode(parent))) // (len(NAME) + 1) + past_the_limit
        self.fds = [os.open(parent, os.O_RDONLY | os.O_DIRECTORY)]
        for _ in range(self.levels):
            os.mkdir(NAME, dir_fd=self.fds[-1])
            self.fds.append(os.open(NAME, os.O_RDONLY | os.O_DIRECTORY, dir_fd=self.fds[-1]))
        self.deepest = os.path.join(parent, *[NAME] * self.levels)

    def write(self, level, name, text):
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=self.fds[level])
        with os.fdopen(fd, "w") as out:
            out.write(text)

    def close(self):
        for fd in self.fds:
            os.close(fd)


class Unread:
    """A tree whose one unreadable entry holds (or is) the source file `deep`."""

    def __init__(self, root, kind):
        self.kind = kind
        self.chain = DeepChain(str(root), 1 if kind == "directory" else 0)
        self.deep = ("f" * 250 + ".py") if kind == "file" else "deep.py"
        self.path = self.chain.deepest if kind == "directory" else os.path.join(self.chain.deepest, self.deep)

    def write(self, text):
        self.chain.write(self.chain.levels, self.deep, text)


@pytest.fixture(params=["directory", "file"])
def tree(tmp_path, request):
    root = tmp_path / "tree"
    root.mkdir()
    (root / "top.py").write_text("def top():\n    return 1\n")
    unread = Unread(root, request.param)
    unread.write("def deep():\n    return 2\n")
    yield root, unread
    unread.chain.close()


def run_cli(*arguments):
    return subprocess.run([str(CLI), *arguments], capture_output=True, text=True)


def unread_warning(unread):
    leaves_out = "whatever it holds" if unread.kind == "directory" else "that file"
    return f"warning: could not read source {unread.kind} {unread.path}: File name too long; the graph leaves out {leaves_out}\n"


def test_build_names_the_directory_it_could_not_read_and_keeps_the_rest(tree, tmp_path):
    root, chain = tree
    artifact = tmp_path / "out.tsl"
    built = run_cli("build", str(root), "--output", str(artifact), "--format", "json")
    assert built.returncode == 0, built.stderr
    assert built.stderr == unread_warning(chain)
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
        chain.write("def deep():\n    return 3\n")
    status = run_cli("status", "-o", str(artifact))
    assert (status.returncode, status.stdout) == (1, "")
    assert status.stderr == f"error: could not read source {chain.kind} {chain.path}: File name too long\n"


def test_query_warns_that_freshness_could_not_be_verified(tree, tmp_path):
    root, chain = tree
    artifact = tmp_path / "out.tsl"
    assert run_cli("build", str(root), "--output", str(artifact)).returncode == 0
    answered = run_cli("query", "-g", str(artifact), "MATCH (f:File) RETURN count(f) AS n")
    assert answered.returncode == 0, answered.stderr
    assert answered.stderr.startswith(
        f"warning: freshness could not be verified: could not read source {chain.kind} {chain.path}\n")
    refused = run_cli("query", "-g", str(artifact), "--require-fresh", "MATCH (f:File) RETURN count(f) AS n")
    assert refused.returncode == 3
