"""The Rust parser over the crate sources the system packages install, checked against the language's reference
syntax library (see rust_syn_model.py)."""

import pytest

from conftest import BUILD_DIR, built_tool
from rust_syn_model import REGISTRY, RULES, compare, crate_roots, find_cargo, format_report

MIN_CRATES = 30


pytestmark = [pytest.mark.long_running]


@pytest.fixture(scope="module")
def report():
    built_tool("rust_parse_listing")
    if find_cargo() is None:
        pytest.skip("cargo is not on this machine (scripts/setup installs it)")
    roots = crate_roots() if REGISTRY.is_dir() else []
    if not any(root.name.startswith("syn-1.") for root in roots) or len(roots) < MIN_CRATES:
        pytest.skip(f"fewer than {MIN_CRATES} packaged crates, or no syn, under {REGISTRY} (scripts/setup installs them)")
    return compare(BUILD_DIR, roots)


def test_every_file_of_the_corpus_parses(report):
    text = format_report(report)
    assert report["roots"] >= MIN_CRATES, text
    # Every file is UTF-8 and keeps its file record; a generated one is recorded with its skip reason alone.
    assert set(report["statuses"]) <= {"parsed", "skipped:generated", "skipped:minified"}, text
    assert report["statuses"]["parsed"] > 0.9 * report["files"], text
    # The build's own parse of each crate (source walk and parser pool) records what the files record one by one.
    assert report["build_mismatches"] == [], text


@pytest.mark.parametrize("kind", ["function", "method", "struct", "enum", "trait", "impl"])
def test_items_match_the_reference_reader(report, kind):
    text = format_report(report)
    outcomes = report["outcomes"][kind]
    assert outcomes["recorded as the same kind, name and place"] > 0, text
    assert set(outcomes) <= set(RULES) | {"recorded as the same kind, name and place"}, text
    assert report["unexplained"][kind] == 0, text
