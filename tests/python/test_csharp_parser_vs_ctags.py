"""The C# parser checked against universal-ctags, an independent reader of C#, over the C# sources that npm
packages installed on this machine ship, two real projects from the shared corpora (CsvHelper, more than 400
files; Polly, nearly 800) and three small trees, two of which hold between them a declaration under every rule.

Every tag is either matched by a parser record or counted under the named rule that leaves it out
(csharp_ctags_model.RULES), and every record is tagged; nothing else may differ.
"""

import pathlib

import pytest

from conftest import REPO_ROOT, corpus_or_skip, listing_and_ctags
from csharp_ctags_model import (ATTRIBUTE_LINES, ENUM_MEMBER, EXPLICIT_INTERFACE, MISSED_BY_CTAGS, NAMESPACE,
                                NOT_A_DECLARATION, NOT_READ, PRIMARY_CONSTRUCTOR, RECORD_TYPE, RECORDED,
                                TOP_LEVEL_LOCAL_FUNCTION, WHERE_CLAUSE, check, compare, format_report)

FIXTURES = [REPO_ROOT / "tests" / "fixtures" / name for name in ("csharp", "csharp_oracle", "csharp_oracle_app")]
# npm packages that ship C# sources (node-gyp's Visual Studio finder, for one); Debian ships none.
NPM_ROOTS = [pathlib.Path("/usr/lib/node_modules"), pathlib.Path("/usr/share/nodejs"),
             REPO_ROOT / "third_party" / "tree-sitter" / "node_modules"]


@pytest.fixture(scope="module")
def listing():
    return listing_and_ctags()


@pytest.mark.parametrize("root", FIXTURES, ids=["shop", "rules", "app"])
def test_fixture_trees_match_ctags(listing, root):
    check(compare(listing, root, sorted(root.rglob("*.cs"))))


@pytest.mark.parametrize("root, rules", [
    (FIXTURES[1], (RECORDED, ATTRIBUTE_LINES, ENUM_MEMBER, NAMESPACE, NOT_READ, EXPLICIT_INTERFACE, RECORD_TYPE,
                   WHERE_CLAUSE, NOT_A_DECLARATION, MISSED_BY_CTAGS)),
    # Top-level statements, primary constructors and attribute lists over several lines with directives among them.
    (FIXTURES[2], (RECORDED, ATTRIBUTE_LINES, WHERE_CLAUSE, NOT_A_DECLARATION, PRIMARY_CONSTRUCTOR,
                   TOP_LEVEL_LOCAL_FUNCTION, MISSED_BY_CTAGS)),
], ids=["rules", "app"])
def test_rules_fixture_shows_every_rule(listing, root, rules):
    report = compare(listing, root, sorted(root.rglob("*.cs")))
    for rule in rules:
        assert report["outcomes"][rule] > 0, (rule, format_report(report))


def test_csharp_shipped_in_npm_packages_matches_ctags(listing):
    paths = sorted(path for root in NPM_ROOTS if root.is_dir() for path in root.rglob("*.cs") if path.is_file())
    if not paths:
        pytest.skip("no npm package on this machine ships C# sources")
    check(compare(listing, pathlib.Path("/"), paths))


def test_csharp_project_matches_ctags(listing):
    """CsvHelper: modern C# (records, nullable annotations, raw strings, #if regions) of which ctags 5.9 predates
    some; each declaration it misses or misreads there is sorted under a rule that the source text confirms."""
    root, paths = corpus_or_skip("csharp-CsvHelper", (".cs",))
    assert len(paths) > 200
    report = compare(listing, root, paths)
    text = check(report)
    for rule in (RECORDED, ATTRIBUTE_LINES, RECORD_TYPE, WHERE_CLAUSE):
        assert report["outcomes"][rule] > 0, (rule, text)


def test_csharp_project_with_conditionals_and_top_level_statements_matches_ctags(listing):
    """Polly: #if regions inside switch expressions, base lists, attribute lists and expression bodies, primary
    constructors and programs of top-level statements. No declaration ctags tags is lost or owned by another type."""
    root, paths = corpus_or_skip("csharp-Polly", (".cs",))
    assert len(paths) > 500
    report = compare(listing, root, paths)
    text = check(report)
    for rule in (RECORDED, ATTRIBUTE_LINES, WHERE_CLAUSE, NOT_A_DECLARATION, PRIMARY_CONSTRUCTOR,
                 TOP_LEVEL_LOCAL_FUNCTION):
        assert report["outcomes"][rule] > 0, (rule, text)
