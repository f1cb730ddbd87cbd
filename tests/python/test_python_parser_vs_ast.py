"""The Python parser over the real standard library, checked against the interpreter's own `ast` module."""

import pytest

from conftest import BUILD_DIR, REPO_ROOT, STDLIB, built_tool
from python_ast_model import compare, format_report, unexplained

FIXTURES = REPO_ROOT / "tests" / "fixtures" / "python"


@pytest.fixture(scope="module")
def tool():
    return built_tool("python_parse_listing")


@pytest.mark.parametrize("root", [STDLIB, FIXTURES], ids=["stdlib", "fixtures"])
def test_records_match_the_rules_applied_to_ast(tool, root):
    if not root.is_dir():
        pytest.skip(f"{root} is not on this machine")
    report = compare(BUILD_DIR, root)
    text = format_report(report)
    assert report["files"] > 0, text
    # Every file parses without a fault and keeps its file record (all are UTF-8); a generated one is recorded
    # with its skip reason alone.
    statuses = report["statuses"]
    assert sum(statuses.values()) == report["files"], text
    assert set(statuses) <= {"parsed", "skipped:generated", "skipped:minified"}, text
    assert report["mismatches"] == {}, text
    assert report["import_mismatches"] == {}, text
    assert unexplained(report) == {"function": 0, "method": 0, "class": 0}, text
