"""The Swift parser checked against the Swift grammar's own tags query, over two small trees (one of which holds
a declaration under every rule) and Kingfisher.

The query reads the same tree as the parser (the grammar is given the same text), so it checks the walk, not
the grammar; the reader that does not use tree-sitter, over the real projects, is
test_swift_parser_vs_token_reader.py. Every definition the query finds is either recorded or counted under a
named rule, and every record is found; nothing else may differ.
"""

import pytest

from conftest import REPO_ROOT, built_tool, corpus_or_skip
from swift_tags_model import (ATTRIBUTE_LINES, ENUM_INITIALISER_OR_SUBSCRIPT, EXTENSION, LOCAL_TYPE, NESTED_FUNCTION,
                              OPERATOR_FUNCTION, PROPERTY, RECORDED, check, compare, format_report)

QUERY = REPO_ROOT / "third_party" / "tree-sitter" / "node_modules" / "tree-sitter-swift" / "queries" / "tags.scm"
FIXTURES = [REPO_ROOT / "tests" / "fixtures" / "swift", REPO_ROOT / "tests" / "fixtures" / "swift_oracle"]


@pytest.fixture(scope="module")
def tools():
    if not QUERY.is_file():
        pytest.fail(f"{QUERY} is missing: scripts/setup installs the grammars")
    return built_tool("language_parse_listing"), built_tool("grammar_tags_listing"), QUERY


@pytest.mark.parametrize("root", FIXTURES, ids=["shop", "rules"])
def test_fixture_trees_match_the_tags_query(tools, root):
    check(compare(*tools, root, sorted(root.rglob("*.swift"))))


def test_rules_fixture_shows_every_rule(tools):
    root = FIXTURES[1]
    report = compare(*tools, root, sorted(root.rglob("*.swift")))
    for rule in (RECORDED, ATTRIBUTE_LINES, PROPERTY, ENUM_INITIALISER_OR_SUBSCRIPT, NESTED_FUNCTION, LOCAL_TYPE,
                 OPERATOR_FUNCTION, EXTENSION):
        assert report["outcomes"][rule] > 0, (rule, format_report(report))



def test_kingfisher_matches_the_tags_query(tools):
    """Platform branches (#if os, #if canImport) in type bodies: the query reads the tree the parser reads, and
    every definition in it is recorded under its rule."""
    root, paths = corpus_or_skip("swift-Kingfisher", (".swift",))
    report = compare(*tools, root, paths)
    text = check(report)
    assert report["outcomes"][RECORDED] > 1500, text
