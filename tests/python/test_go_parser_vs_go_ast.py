"""The Go parser over the real Go standard library source, checked against the language's own parser."""

import pathlib
import shutil

import pytest

from conftest import BUILD_DIR, REPO_ROOT, built_tool
from go_ast_model import (ALIAS, GENERIC_RECEIVER, GENERIC_TYPE, PAREN_TYPE, RAW_IMPORT, RECORDED, REJECTED,
                          SKIPPED, compare, format_report, unexplained)

GO_SOURCE = pathlib.Path("/usr/lib/go/src")
FIXTURES = REPO_ROOT / "tests" / "fixtures" / "go"


# The standard library and the fixtures are read apart.
pytestmark = [pytest.mark.spread()]


@pytest.fixture(scope="module")
def tool():
    path = built_tool("go_parse_listing")
    if shutil.which("go") is None:
        pytest.fail("the go toolchain is missing: scripts/setup installs golang-go")
    return path


@pytest.mark.parametrize("root", [pytest.param(GO_SOURCE, id="stdlib", marks=pytest.mark.long_running),
                                  pytest.param(FIXTURES, id="fixtures")])
def test_records_match_the_rules_applied_to_go_ast(tool, root):
    if not root.is_dir():
        pytest.fail(f"{root} is missing: scripts/setup installs golang-src")
    report = compare(BUILD_DIR, root)
    text = format_report(report)
    assert report["files"] > 0, text
    # Every path is handled without a fault: each readable file keeps its file record, parsed or skipped.
    statuses = report["statuses"]
    assert sum(statuses.values()) == report["files"], text
    assert set(statuses) <= {"parsed", "skipped:generated", "skipped:minified", "empty"}, text
    assert statuses["empty"] == sum(n for (kind, outcome), n in report["outcomes"].items()
                                    if kind == "file" and outcome != REJECTED), text
    assert report["mismatches"] == {}, text
    assert all(count == 0 for count in unexplained(report).values()), text


def test_fixture_tree_shows_every_rule(tool):
    """The small tree holds at least one declaration under each rule, so the rules above are exercised even if
    the corpus changes."""
    report = compare(BUILD_DIR, FIXTURES)
    outcomes = {outcome for (_, outcome) in report["outcomes"]}
    assert {RECORDED, GENERIC_RECEIVER, ALIAS, GENERIC_TYPE, PAREN_TYPE, RAW_IMPORT, SKIPPED, REJECTED} <= outcomes, (
        format_report(report))
