"""The C and C++ parser checked against libclang (Debian's python3-clang) over the C headers and C++ headers that
Debian packages install, the Lua interpreter (the shared corpora's C project), and small trees holding a
definition under every rule. The shared corpora's C++ projects ({fmt}, spdlog) take half a minute to more than a
minute each: they are compared by bench/scripts/cpp_vs_libclang.py.

Every definition libclang finds is recorded by the parser (same kind and simple name, at a line within
libclang's extent) or counted under the named rule that explains the difference (cpp_libclang_model.RULES);
a record of the parser that libclang does not have is likewise explained or a mismatch.
"""

import pathlib
import re

import pytest

from conftest import REPO_ROOT, built_tool, corpus_or_skip

clang = pytest.importorskip("clang.cindex", reason="python3-clang is missing: scripts/setup installs it")

from cpp_libclang_model import (C_NESTED_TYPE, CONDITIONAL, CONVERSION_OPERATOR, FORWARD_ONLY,  # noqa: E402
                                MACRO_EXPANSION, RECORDED, SPECIALIZATION, UPPER_SNAKE_NAME, compare,
                                format_report)

FIXTURES = REPO_ROOT / "tests" / "fixtures"
SYSTEM_HEADERS = pathlib.Path("/usr/include")
# C++ headers of packages scripts/setup installs (GoogleTest, Google Benchmark, the date library).
CPP_HEADER_DIRS = ("gtest", "gmock", "benchmark", "date")
# A header written in C++ (the build road reads .h files as C++ beside C++ sources).
CPP_CONTENT = re.compile(rb"^\s*(namespace\s+\w+\s*\{|template\s*<|class\s+\w+\s*[:{])", re.MULTILINE)


# Each test reads its own tree.
pytestmark = [pytest.mark.spread()]


@pytest.fixture(scope="module")
def listing():
    return built_tool("language_parse_listing")


def check(report):
    text = format_report(report)
    assert report["files"] > 0, text
    assert report["statuses"].get("empty", 0) == 0, text
    assert report["mismatches"] == {}, text
    return report


def sources(root, suffixes):
    return sorted(path for path in root.rglob("*") if path.suffix in suffixes and path.is_file())


@pytest.mark.parametrize("language, tree, suffixes", [
    ("c", FIXTURES / "c_cpp" / "c", (".c", ".h")),
    ("cpp", FIXTURES / "c_cpp" / "cpp", (".cpp", ".hpp")),
    ("c", FIXTURES / "c_cpp_oracle", (".c",)),
    ("cpp", FIXTURES / "c_cpp_oracle", (".cpp",)),
], ids=["c_fixture", "cpp_fixture", "c_rules", "cpp_rules"])
def test_fixture_trees_match_libclang(listing, language, tree, suffixes):
    report = check(compare(listing, language, tree, sources(tree, suffixes)))
    # Each definition also sits in the namespace or type libclang puts it in.
    assert report["wrong_owners"] == [], format_report(report)


def test_rules_fixtures_show_the_rules(listing):
    """The small trees keep the rules exercised even if the headers of this machine change."""
    tree = FIXTURES / "c_cpp_oracle"
    c_report = compare(listing, "c", tree, sources(tree, (".c",)))
    cpp_report = compare(listing, "cpp", tree, sources(tree, (".cpp",)))
    for report, rules in ((c_report, (RECORDED, CONDITIONAL, UPPER_SNAKE_NAME, MACRO_EXPANSION, C_NESTED_TYPE)),
                          (cpp_report, (RECORDED, CONDITIONAL, SPECIALIZATION, UPPER_SNAKE_NAME, CONVERSION_OPERATOR,
                                        FORWARD_ONLY, MACRO_EXPANSION))):
        for rule in rules:
            assert report["outcomes"][rule] > 0, (rule, format_report(report))


@pytest.mark.long_running
def test_c_headers_match_libclang(listing):
    headers = sorted(SYSTEM_HEADERS.glob("*.h"))
    if not headers:
        pytest.skip(f"no C headers under {SYSTEM_HEADERS}")
    c_headers = [path for path in headers if not CPP_CONTENT.search(path.read_bytes())]
    cpp_headers = [path for path in headers if path not in c_headers]
    report = check(compare(listing, "c", SYSTEM_HEADERS, c_headers))
    assert report["outcomes"][RECORDED] > 0, format_report(report)
    if cpp_headers:
        check(compare(listing, "cpp", SYSTEM_HEADERS, cpp_headers))


@pytest.mark.long_running
def test_cpp_headers_match_libclang(listing):
    roots = [SYSTEM_HEADERS / name for name in CPP_HEADER_DIRS if (SYSTEM_HEADERS / name).is_dir()]
    if not roots:
        pytest.skip(f"none of {CPP_HEADER_DIRS} under {SYSTEM_HEADERS}: scripts/setup installs their packages")
    paths = [path for root in roots for path in sources(root, (".h", ".hpp"))]
    report = check(compare(listing, "cpp", SYSTEM_HEADERS, paths))
    assert report["outcomes"][RECORDED] > 0, format_report(report)


def test_c_project_with_conditionals_loses_no_definition(listing):
    """zlib: function bodies and struct bodies split by `#ifdef` branches the grammar cannot read as written;
    every definition libclang reads there is recorded, none only explained."""
    root, paths = corpus_or_skip("c-zlib", (".c", ".h"))
    report = check(compare(listing, "c", root, paths))
    assert report["outcomes"][RECORDED] > 400, format_report(report)
    assert sum(report["lost"].values()) == 0, (report["lost_at"], format_report(report))


def test_c_project_matches_libclang(listing):
    root, paths = corpus_or_skip("c-lua", (".c", ".h"))
    report = check(compare(listing, "c", root, paths))
    assert report["outcomes"][RECORDED] > 1000, format_report(report)
