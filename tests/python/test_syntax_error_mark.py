"""Every language's File node says where the grammar rejected the file's text, so that an agent can tell a
file whose graph is incomplete from one that was read whole.

The tree holds, per grammar, a file whose second line the grammar cannot read and a clean file. After a build,
each broken file's node carries `syntax_errors` (line spans, "2" or "1-3") covering that line; no clean file's
node carries any.
"""

import re

import pytest

from built_graph import build, query
from conftest import REPO_ROOT

TREE = REPO_ROOT / "tests" / "fixtures" / "syntax_marks"
GRAMMARS = REPO_ROOT / "ingest" / "src" / "parsers" / "grammar.cpp"
# One suffix per grammar: TypeScript, TSX and JavaScript are read by three grammars.
SUFFIXES = {
    "c": ".c", "cpp": ".cpp", "csharp": ".cs", "css": ".css", "dart": ".dart", "go": ".go", "html": ".html",
    "java": ".java", "javascript": ".js", "julia": ".jl", "php": ".php", "python": ".py", "r": ".R",
    "rust": ".rs", "swift": ".swift", "typescript": ".ts", "tsx": ".tsx",
}


@pytest.fixture(scope="module")
def marks(tmp_path_factory):
    artifact = build(TREE, tmp_path_factory.mktemp("marks"))
    rows = query(artifact, "MATCH (f:File) RETURN f.path, f.syntax_errors ORDER BY f.path")
    return {path.rsplit("/", 1)[-1].lower(): mark for path, mark in rows}


def spans(mark):
    for part in mark.split(", "):
        first, _, last = part.partition("-")
        yield int(first), int(last or first)


def compiled_grammars(grammar_source):
    """The grammars the build compiles in, as the grammar table names them ("c_sharp" written "csharp", as the
    language is)."""
    return {name.replace("_", "") for name in re.findall(r'^\s*\{"(\w+)", tree_sitter_\w+\},', grammar_source,
                                                          flags=re.MULTILINE)}


def test_every_grammar_has_a_case():
    assert set(SUFFIXES) == compiled_grammars(GRAMMARS.read_text())
    assert sorted(p.name.lower() for p in TREE.iterdir()) == sorted(
        f"{state}{suffix.lower()}" for suffix in SUFFIXES.values() for state in ("broken", "clean"))


@pytest.mark.parametrize("suffix", SUFFIXES.values(), ids=SUFFIXES.keys())
def test_broken_file_is_marked_and_clean_file_is_not(marks, suffix):
    broken, clean = marks[f"broken{suffix.lower()}"], marks[f"clean{suffix.lower()}"]
    assert broken, f"broken{suffix} carries no syntax_errors"
    assert any(first <= 2 <= last for first, last in spans(broken)), broken
    assert clean == "", clean
