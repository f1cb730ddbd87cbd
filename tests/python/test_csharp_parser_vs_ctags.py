"""The C# parser checked against universal-ctags, an independent reader of C#, over the C# sources that npm
packages installed on this machine ship, a real project of more than 400 files (CsvHelper, from the shared
corpora) and two small trees, one of which holds a declaration under every rule.

Every tag is either matched by a parser record or counted under the named rule that leaves it out
(csharp_ctags_model.RULES), and every record is tagged; nothing else may differ.
"""

import pathlib

import pytest

from conftest import REPO_ROOT, corpus_or_skip, listing_and_ctags
from csharp_ctags_model import (ATTRIBUTE_LINES, ENUM_MEMBER, EXPLICIT_INTERFACE, MISSED_BY_CTAGS, NAMESPACE,
                                NOT_A_DECLARATION, NOT_READ, RECORD_TYPE, RECORDED, WHERE_CLAUSE, check, compare,
                                format_report)

FIXTURES = [REPO_ROOT / "tests" / "fixtures" / "csharp", REPO_ROOT / "tests" / "fixtures" / "csharp_oracle"]
# npm packages that ship C# sources (node-gyp's Visual Studio finder, for one); Debian ships none.
NPM_ROOTS = [pathlib.Path("/usr/lib/node_modules"), pathlib.Path("/usr/share/nodejs"),
             REPO_ROOT / "third_party" / "tree-sitter" / "node_modules"]


@pytest.fixture(scope="module")
def listing():
    return listing_and_ctags()


@pytest.mark.parametrize("root", FIXTURES, ids=["shop", "rules"])
def test_fixture_trees_match_ctags(listing, root):
    check(compare(listing, root, sorted(root.rglob("*.cs"))))


def test_rules_fixture_shows_every_rule(listing):
    root = FIXTURES[1]
    report = compare(listing, root, sorted(root.rglob("*.cs")))
    for rule in (RECORDED, ATTRIBUTE_LINES, ENUM_MEMBER, NAMESPACE, NOT_READ, EXPLICIT_INTERFACE, RECORD_TYPE,
                 WHERE_CLAUSE, NOT_A_DECLARATION, MISSED_BY_CTAGS):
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
