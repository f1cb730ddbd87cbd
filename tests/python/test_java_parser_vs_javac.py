"""The Java parser checked against the JDK's own parser (the compiler tree API), over the JDK's sources and a
small tree that holds a declaration under every rule.

Every declaration the JDK's parser finds is either recorded by the parser (same kind, simple name and line) or
counted under the named rule that leaves it out (java_oracle_model.RULES); nothing else may differ.
"""

import pathlib
import shutil
import zipfile

import pytest

from conftest import REPO_ROOT, built_tool
from java_oracle_model import ANNOTATION_TYPE, LOCAL_OR_ANONYMOUS, RECORDED, compare, compile_lister, format_report

# Debian's openjdk-17-source installs the sources of the JDK's own classes here.
JDK_SOURCES = pathlib.Path("/usr/lib/jvm/java-17-openjdk-amd64/lib/src.zip")
JDK_PACKAGES = ("java.base/java/util/", "java.base/java/lang/", "java.base/java/io/", "java.base/java/time/",
                "java.base/java/nio/", "java.base/java/text/")
FIXTURES = [REPO_ROOT / "tests" / "fixtures" / "java", REPO_ROOT / "tests" / "fixtures" / "java_oracle"]


pytestmark = [pytest.mark.long_running]


@pytest.fixture(scope="module")
def tools(tmp_path_factory):
    listing = built_tool("language_parse_listing")
    if shutil.which("javac") is None or shutil.which("java") is None:
        pytest.fail("the JDK is missing: scripts/setup installs openjdk-17-jdk-headless")
    return listing, compile_lister(tmp_path_factory.mktemp("lister"))


def check(report):
    text = format_report(report)
    assert report["files"] > 0, text
    assert report["statuses"].get("empty", 0) == 0, text
    assert report["mismatches"] == {}, text
    return text


@pytest.mark.parametrize("root", FIXTURES, ids=["shop", "rules"])
def test_fixture_trees_match_the_jdk_parser(tools, root):
    paths = sorted(root.rglob("*.java"))
    check(compare(*tools, root, paths))


def test_rules_fixture_shows_every_rule(tools):
    """The small tree keeps each rule exercised even if the JDK's sources change."""
    root = FIXTURES[1]
    report = compare(*tools, root, sorted(root.rglob("*.java")))
    for rule in (RECORDED, LOCAL_OR_ANONYMOUS, ANNOTATION_TYPE):
        assert report["outcomes"][rule] > 0, (rule, format_report(report))


def test_jdk_sources_match_the_jdk_parser(tools, tmp_path):
    if not JDK_SOURCES.is_file():
        pytest.skip(f"{JDK_SOURCES} is missing: Debian's openjdk-17-source package installs it")
    with zipfile.ZipFile(JDK_SOURCES) as archive:
        members = [name for name in archive.namelist() if name.endswith(".java") and name.startswith(JDK_PACKAGES)]
        archive.extractall(tmp_path, members)
    paths = sorted(tmp_path.rglob("*.java"))
    assert len(paths) == len(members)
    check(compare(*tools, tmp_path, paths))
