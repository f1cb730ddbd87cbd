"""The Julia parser checked against universal-ctags, a reader of Julia written without tree-sitter, over
StatsBase.jl (the shared corpora's Julia project, every Julia file on this machine) and two small trees, one of
which holds a definition under every rule.

Every tag is either matched by a parser record (same kind, name and line) or counted under the named rule that
explains the difference (julia_ctags_model.RULES), and every record is tagged or explained; nothing else may
differ.
"""

import shutil

import pytest

from conftest import REPO_ROOT, built_tool, corpus_or_skip
from julia_ctags_model import RECORDED, RULES, check, compare, format_report

FIXTURES = [REPO_ROOT / "tests" / "fixtures" / "dart_julia_r", REPO_ROOT / "tests" / "fixtures" / "julia_oracle"]


@pytest.fixture(scope="module")
def listing():
    tool = built_tool("language_parse_listing")
    if shutil.which("ctags") is None:
        pytest.fail("universal-ctags is missing: scripts/setup installs it")
    return tool


@pytest.mark.parametrize("root", FIXTURES, ids=["geo", "rules"])
def test_fixture_trees_match_ctags(listing, root):
    check(compare(listing, root, sorted(root.rglob("*.jl"))))


def test_rules_fixture_shows_every_rule(listing):
    root = FIXTURES[1]
    report = compare(listing, root, sorted(root.rglob("*.jl")))
    for rule in RULES:
        assert report["outcomes"][rule] > 0, (rule, format_report(report))


def test_julia_project_matches_ctags(listing):
    root, paths = corpus_or_skip("julia-StatsBase.jl", (".jl",))
    report = compare(listing, root, paths)
    text = check(report)
    assert report["outcomes"][RECORDED] > 500, text
