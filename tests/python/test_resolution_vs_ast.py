"""Import resolution over the real standard library, checked against the imports Python's `ast` reads."""

import pathlib

import pytest

from conftest import BUILD_DIR
from resolution_ast_model import compare, format_report

STDLIB = pathlib.Path("/usr/lib/python3.11")


@pytest.fixture(scope="module")
def tool():
    path = BUILD_DIR / "ingest" / "resolution_listing"
    if not path.exists():
        pytest.fail(f"{path} is missing: build first")
    return path


@pytest.fixture(scope="module")
def stdlib_report(tool):
    if not STDLIB.is_dir():
        pytest.skip(f"{STDLIB} is not on this machine")
    return compare(tool, STDLIB)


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
