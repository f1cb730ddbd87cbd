"""Import resolution over the real standard library, checked against the imports Python's `ast` reads."""

import pytest

from conftest import built_tool, stdlib_or_skip
from resolution_ast_model import compare, format_report



@pytest.fixture(scope="module")
def tool():
    return built_tool("resolution_listing")


@pytest.fixture(scope="module")
def stdlib_report(tool):
    return compare(tool, stdlib_or_skip())


def test_every_import_of_an_internal_module_agrees_with_ast(stdlib_report):
    text = format_report(stdlib_report)
    print(text)
    assert stdlib_report["files"] > 500, text
    assert stdlib_report["agree"] > 3000, text
    assert stdlib_report["unexplained"] == [], text


def test_the_module_tree_holds_every_module_python_knows(stdlib_report):
    assert stdlib_report["module_tree_differences"] == [], format_report(stdlib_report)


def test_calls_are_counted_consistently(stdlib_report):
    calls = stdlib_report["calls"]
    assert calls["sites"] == calls["builtin_skipped"] + calls["unresolved"] + calls["ambiguous"] + calls["resolved"]
    assert 0 < calls["inherited"] <= calls["resolved"]
    assert calls["edges"] > 0
