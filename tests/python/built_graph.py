"""Builds a fixture tree with `vantrel-cli build` and answers Cypher queries on the saved graph with
`vantrel-cli query`, as users do; the build-then-query tests share it."""

import shutil
import subprocess

import pytest

from conftest import CLI


def build(tree, tmp_path):
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    copy = tmp_path / tree.name
    shutil.copytree(tree, copy)
    artifact = tmp_path / "graph.tsl"
    run = subprocess.run([str(CLI), "build", str(copy), "--output", str(artifact)], capture_output=True, text=True,
                         check=False)
    assert run.returncode == 0, run.stderr
    return artifact


def query(artifact, text):
    run = subprocess.run([str(CLI), "query", "-g", str(artifact), "--format", "csv", text], capture_output=True,
                         text=True, check=False)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    return [tuple(line.split(",")) for line in lines[1:]]
