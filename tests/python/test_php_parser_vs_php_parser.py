"""The PHP parser checked against PHP-Parser (Debian's php-parser), over the sources that package installs and
two small trees, one of which holds a declaration under every rule.

Every declaration PHP-Parser finds is either recorded by the parser (same kind, simple name and line) or counted
under the named rule that leaves it out (php_oracle_model.RULES); imports must agree; nothing else may differ.
"""

import pathlib
import shutil

import pytest

from conftest import REPO_ROOT, built_tool
from php_oracle_model import (ENUM, INTERFACE_CONSTANT, NESTED_DECLARATION, RECORDED, check, compare,
                              format_report)

# Debian's php-parser installs its own sources here: a real corpus of modern PHP.
PHP_PARSER_SOURCES = pathlib.Path("/usr/share/php/PhpParser")
FIXTURES = [REPO_ROOT / "tests" / "fixtures" / "php", REPO_ROOT / "tests" / "fixtures" / "php_oracle"]


@pytest.fixture(scope="module")
def listing():
    tool = built_tool("language_parse_listing")
    if shutil.which("php") is None or not PHP_PARSER_SOURCES.is_dir():
        pytest.fail("PHP-Parser is missing: scripts/setup installs php-parser")
    return tool


@pytest.mark.parametrize("root", FIXTURES, ids=["shop", "rules"])
def test_fixture_trees_match_php_parser(listing, root):
    check(compare(listing, root, sorted(root.rglob("*.php"))))


def test_rules_fixture_shows_every_rule(listing):
    root = FIXTURES[1]
    report = compare(listing, root, sorted(root.rglob("*.php")))
    for rule in (RECORDED, NESTED_DECLARATION, ENUM, INTERFACE_CONSTANT):
        assert report["outcomes"][rule] > 0, (rule, format_report(report))


def test_php_parser_sources_match_php_parser(listing):
    paths = sorted(PHP_PARSER_SOURCES.rglob("*.php"))
    report = compare(listing, PHP_PARSER_SOURCES, paths)
    check(report)
    assert report["outcomes"][RECORDED] > 1000, format_report(report)
