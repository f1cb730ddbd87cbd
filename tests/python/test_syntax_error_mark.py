"""Every language's File node says where the grammar rejected the file's text, so that an agent can tell a
file whose graph is incomplete from one that was read whole.

The tree holds, per grammar, a file whose second line the grammar cannot read and a clean file. After a build,
each broken file's node carries `syntax_errors` (line spans, "2" or "1-3") covering that line; no clean file's
node carries any.
"""

import pytest

from built_graph import build, query
from conftest import REPO_ROOT

TREE = REPO_ROOT / "tests" / "fixtures" / "syntax_marks"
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


def test_every_grammar_has_a_case():
    assert len(SUFFIXES) == 17
    assert sorted(p.name.lower() for p in TREE.iterdir()) == sorted(
        f"{state}{suffix.lower()}" for suffix in SUFFIXES.values() for state in ("broken", "clean"))


@pytest.mark.parametrize("suffix", SUFFIXES.values(), ids=SUFFIXES.keys())
def test_broken_file_is_marked_and_clean_file_is_not(marks, suffix):
    broken, clean = marks[f"broken{suffix.lower()}"], marks[f"clean{suffix.lower()}"]
    assert broken, f"broken{suffix} carries no syntax_errors"
    assert any(first <= 2 <= last for first, last in spans(broken)), broken
    assert clean == "", clean
