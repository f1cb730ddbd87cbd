"""CALLS edges of Java code checked against javac's attribution, on a sample of the JDK's own sources.

java_calls_model lists, at test time, the method or constructor javac selects for every method invocation and
constructor call of the sample (compiled together, patched into java.base so that they attribute against
themselves); the graph is built by `vantrel-cli build` from the same files and its CALLS edges are read back with
a query. An edge is right only when its target is the declaration javac selects at that call. Every difference is
sorted under a named rule and printed.
"""

import pathlib
import shutil
import subprocess
import zipfile

import pytest

from conftest import CLI, query_graph
from java_calls_model import EDGE_QUERY, FUNCTION_QUERY, compare, compile_lister, format_report, javac_calls

# Debian's openjdk-17-source installs the sources of the JDK's own classes here.
JDK_SOURCES = pathlib.Path("/usr/lib/jvm/java-17-openjdk-amd64/lib/src.zip")
MODULE = "java.base"
# The collections, regular expressions and text formatting: class hierarchies, overloads and many calls on
# library types (String, Math, Character) that the sample does not declare.
PACKAGES = ("java/util/", "java/util/regex/", "java/text/")

# Floors a little under what the resolver reaches on the sample, so that a regression shows.
PRECISION_FLOOR = 0.96
RECALL_FLOOR = 0.83


pytestmark = [pytest.mark.long_running]


def sample_members(archive):
    prefixes = tuple(f"{MODULE}/{package}" for package in PACKAGES)
    return [name for name in archive.namelist() if name.endswith(".java") and
            any(name.startswith(prefix) and "/" not in name[len(prefix):] for prefix in prefixes)]


@pytest.fixture(scope="module")
def report(tmp_path_factory):
    if not JDK_SOURCES.is_file():
        pytest.skip(f"the corpus {JDK_SOURCES} is absent: Debian's openjdk-17-source package installs it")
    if shutil.which("javac") is None or shutil.which("java") is None:
        pytest.fail("the JDK is missing: scripts/setup installs openjdk-17-jdk-headless")
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    work = tmp_path_factory.mktemp("jdk")
    with zipfile.ZipFile(JDK_SOURCES) as archive:
        members = sample_members(archive)
        archive.extractall(work, members)
    root = work / MODULE
    paths = sorted(root.rglob("*.java"))
    assert len(paths) == len(members)
    classpath = compile_lister(tmp_path_factory.mktemp("lister"))
    sites = javac_calls(classpath, root, paths, ("--patch-module", f"{MODULE}={root}"))
    graph = work / "g.tsl"
    run = subprocess.run([str(CLI), "build", str(root), "--output", str(graph)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    result = compare(sites, query_graph(graph, EDGE_QUERY), query_graph(graph, FUNCTION_QUERY))
    print(format_report(result))
    return result


def test_the_sample_is_large_enough_to_measure(report):
    assert report["pairs"] > 5000, format_report(report)
    assert report["checked"] > 5000, format_report(report)


def test_calls_edges_meet_the_floors(report):
    assert report["precision"] >= PRECISION_FLOOR, format_report(report)
    assert report["recall"] >= RECALL_FLOOR, format_report(report)
