"""The Swift parser checked against swift_token_reader, a reader of Swift declarations that does not use
tree-sitter, over Swift Argument Parser and Kingfisher (the shared corpora's Swift projects, every Swift file on
this machine) and three small trees, one of which holds a declaration under every rule.

Every declaration the reader finds is either recorded by the parser (same kind, owner, name and line, or the
line its attributes start on) or counted under the named rule that explains the difference
(swift_reader_model.RULES); every record is read; nothing else may differ.
"""

import pytest

from conftest import REPO_ROOT, built_tool, corpus_or_skip
from swift_reader_model import (ATTRIBUTE_LINES, EXTENSION_OF_FILE_TYPE, LOCAL_DECLARATION, RECORDED,
                                SPECIALISED_EXTENSION, SYNTAX_ERROR_REGION, check, compare)

QUERY = REPO_ROOT / "third_party" / "tree-sitter" / "node_modules" / "tree-sitter-swift" / "queries" / "tags.scm"
FIXTURES = [REPO_ROOT / "tests" / "fixtures" / name for name in ("swift", "swift_oracle", "swift_reader")]


@pytest.fixture(scope="module")
def tools():
    if not QUERY.is_file():
        pytest.fail(f"{QUERY} is missing: scripts/setup installs the grammars")
    return built_tool("language_parse_listing"), built_tool("grammar_tags_listing"), QUERY


@pytest.mark.parametrize("root, shows_every_rule", [(FIXTURES[0], False), (FIXTURES[1], False), (FIXTURES[2], True)],
                         ids=["shop", "tags_rules", "rules"])
def test_fixture_trees_match_the_reader(tools, root, shows_every_rule):
    """The third tree holds a declaration under each rule, so every rule stays exercised."""
    check(compare(*tools, root, sorted(root.rglob("*.swift"))), shows_every_rule)


@pytest.mark.parametrize("project, rules", [
    ("swift-swift-argument-parser",
     (ATTRIBUTE_LINES, EXTENSION_OF_FILE_TYPE, LOCAL_DECLARATION, SPECIALISED_EXTENSION)),
    ("swift-Kingfisher", (ATTRIBUTE_LINES, EXTENSION_OF_FILE_TYPE, LOCAL_DECLARATION)),
])
def test_swift_project_matches_the_reader(tools, project, rules):
    """Conditional compilation in type bodies (Kingfisher's platform branches) and macros without arguments
    (the argument parser's tests) leave no declaration unread and none under another owner; each difference
    the project's text holds is sorted under its rule."""
    root, paths = corpus_or_skip(project, (".swift",))
    report = compare(*tools, root, paths)
    text = check(report)
    assert report["outcomes"][RECORDED] > 1500, text
    assert report["outcomes"][SYNTAX_ERROR_REGION] == 0, text
    for rule in rules:
        assert report["outcomes"][rule] > 0, (rule, text)
