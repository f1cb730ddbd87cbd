"""The TypeScript/JavaScript parser over real npm packages, checked against the TypeScript compiler's own tree."""

import pathlib
import shutil

import pytest

from conftest import BUILD_DIR, REPO_ROOT, built_tool
from typescript_compiler_check import COMPILER, MODULES, compare, corpus_files, corpus_packages, format_report, unexplained

FIXTURES = REPO_ROOT / "tests" / "fixtures" / "typescript"


# The corpus and the fixtures are read apart.
pytestmark = [pytest.mark.spread()]


@pytest.fixture(scope="module")
def tool():
    return built_tool("typescript_parse_listing")


def fixture_files(root):
    return sorted(str(p) for p in root.rglob("*") if p.suffix in (".ts", ".tsx", ".js", ".jsx", ".mjs"))


@pytest.mark.parametrize("which", [pytest.param("corpus", marks=pytest.mark.long_running), "fixtures"])
def test_records_match_the_rules_applied_to_the_compiler_tree(tool, which):
    if shutil.which("node") is None:
        pytest.skip("node is not installed")
    if not COMPILER.is_dir():
        pytest.fail(f"{COMPILER} is missing: scripts/setup installs the corpus")
    root, files = (MODULES, corpus_files(MODULES)) if which == "corpus" else (FIXTURES, fixture_files(FIXTURES))
    report = compare(BUILD_DIR, root, files)
    text = format_report(report)
    assert report["files"] > 0, text
    if which == "corpus":
        # At least twenty packages, TypeScript, TSX and JavaScript among them.
        assert len(corpus_packages()) >= 20, text
        suffixes = {pathlib.Path(f).suffix for f in files}
        assert {".ts", ".tsx", ".js"} <= suffixes, text
    # Every file parses without a fault and keeps its file record; generated and minified ones alone.
    assert sum(report["statuses"].values()) == report["files"], text
    assert set(report["statuses"]) <= {"parsed", "skipped:generated", "skipped:minified"}, text
    # Files the pinned grammar reads with a syntax error (variance annotations, generic call signatures that
    # open a line) are compared no further; they must stay a small share of the corpus.
    assert sum(report["grammar_error_files"].values()) <= 0.02 * report["files"], text
    assert report["mismatches"] == {}, text
    assert report["import_mismatches"] == {}, text
    assert unexplained(report) == 0, text
