"""Routes, decorators and function references over real code, checked against what Python's `ast` reads."""

import pytest

from conftest import REPO_ROOT, built_tool, stdlib_or_skip
from resolution_second_ast_model import compare, format_report

WEB_APPS = REPO_ROOT / "tests" / "fixtures" / "web_apps"


pytestmark = [pytest.mark.long_running]


@pytest.fixture(scope="module")
def tool():
    return built_tool("resolution_second_listing")


@pytest.fixture(scope="module")
def stdlib_report(tool):
    return compare(tool, stdlib_or_skip())


def test_stdlib_decorators_and_references_agree_with_ast(stdlib_report):
    text = format_report(stdlib_report)
    print(text)
    assert stdlib_report["functions"] > 10000, text
    assert stdlib_report["decorates"] > 100 and stdlib_report["refers_fn"] > 1000, text
    assert stdlib_report["decorator_differences"] == [], text
    assert stdlib_report["unexplained"] == [], text


def test_fixture_apps_agree_with_ast_routes():
    report = compare(built_tool("resolution_second_listing"), WEB_APPS)
    text = format_report(report)
    print(text)
    assert report["routes"] >= 8 and report["handles"] >= 8, text
    assert report["unexplained"] == [], text
    # The one route written with blanks around `methods =` is the documented exception: its route and its
    # handler link differ in the method on each side.
    assert report["rules"]["methods_keyword_spacing"] == 4, text
