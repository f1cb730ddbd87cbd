"""The Dart and Julia parsers checked against readers that do not use tree-sitter, over the shared corpora's
project of each language (every Dart and every Julia file on this machine) and small trees, one per language
holding a definition under every rule.

Dart: dart_token_reader, a reader of declarations of our own (dart_reader_model). Julia: universal-ctags, which
reads Julia (julia_ctags_model). Every definition the reader finds is either recorded by the parser (same kind,
name and line) or counted under the named rule that explains the difference (the model's RULES); every record
is found or explained; nothing else may differ.
"""

import pytest

import dart_reader_model
import julia_ctags_model
from conftest import REPO_ROOT, corpus_or_skip, listing_and_ctags

FIXTURES = REPO_ROOT / "tests" / "fixtures"
# language: (model, suffix, the trees with whether each shows every rule, the corpus project, records it holds)
LANGUAGES = {
    "dart": (dart_reader_model, ".dart", [("dart_julia_r", False), ("dart_reader", True)], "dart-shelf", 400),
    "julia": (julia_ctags_model, ".jl", [("dart_julia_r", False), ("julia_oracle", True)], "julia-StatsBase.jl",
              500),
}
TREES = [(language, tree, every) for language, spec in LANGUAGES.items() for tree, every in spec[2]]


@pytest.fixture(scope="module")
def listing():
    return listing_and_ctags()


@pytest.mark.parametrize("language, tree, shows_every_rule", TREES, ids=[f"{l}-{t}" for l, t, _ in TREES])
def test_fixture_trees_match_the_reader(listing, language, tree, shows_every_rule):
    model, suffix = LANGUAGES[language][:2]
    root = FIXTURES / tree
    model.check(model.compare(listing, root, sorted(root.rglob(f"*{suffix}"))), shows_every_rule)


@pytest.mark.parametrize("language", LANGUAGES)
def test_project_matches_the_reader(listing, language):
    model, suffix, _, project, least = LANGUAGES[language]
    root, paths = corpus_or_skip(project, (suffix,))
    report = model.compare(listing, root, paths)
    text = model.check(report)
    assert report["outcomes"][model.RECORDED] > least, text
    if language == "dart":
        # The route generator's outputs (.g.dart, headed by the generators' own marker) are recorded, not mined.
        assert report["statuses"].get("skipped:generated", 0) > 0, text
        assert report["outcomes"][dart_reader_model.GENERATED_FILE] > 0, text
