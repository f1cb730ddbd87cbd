"""Language facts live in the language table: the builder names no language in its code.

A builder rule that applies to some languages reads a fact of the language's table entry; a literal language
name in the builder (`file.language == "python"`, `groups.find("c")`) is a fact kept outside the table, which a
new language's row cannot reach.
"""

import pathlib
import re

import pytest

REPO_ROOT = pathlib.Path(__file__).resolve().parents[2]
TABLE = REPO_ROOT / "ingest" / "src" / "parsers" / "registry" / "language_table.cpp"
BUILDER = REPO_ROOT / "ingest" / "src" / "builder"


def table_languages(table_text):
    """The names of the table's entries, in table order."""
    body = table_text[table_text.index("LANGUAGE_ENTRIES = {{"):]
    return re.findall(r'^\s*\{"([a-z]+)", k\w+Extensions,', body, flags=re.MULTILINE)


def string_literals(text):
    """(line, content) of each ordinary string literal of a C++ source, comments and character literals skipped."""
    found = []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.index("(", i)
            closing = ")" + text[i + 2:open_paren] + '"'
            end = text.index(closing, open_paren) + len(closing)
            found.append((line, text[open_paren + 1:end - len(closing)]))
            line += text.count("\n", i, end)
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            if c == '"':
                found.append((line, text[i + 1:j]))
            i = j + 1
        else:
            i += 1
    return found


def language_literals(root, languages):
    """'path:line: "name"' for each literal language name in the C++ sources below `root`."""
    names = set(languages)
    problems = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".cpp", ".hpp") or not path.is_file():
            continue
        for line, content in string_literals(path.read_text()):
            if content in names:
                problems.append(f'{path.relative_to(root)}:{line}: "{content}"')
    return problems


def test_table_lists_every_language():
    languages = table_languages(TABLE.read_text())
    assert len(languages) == 17
    assert {"python", "c", "cpp", "go", "r", "agc"} <= set(languages)


def test_builder_compares_no_language_name():
    problems = language_literals(BUILDER, table_languages(TABLE.read_text()))
    assert problems == [], "\n".join(problems)


@pytest.mark.parametrize("source, expected", [
    ('if (file.language == "python") return;\n', ['a.cpp:1: "python"']),
    ('\nbool f(std::string_view l) { return "go" != l; }\n', ['a.cpp:2: "go"']),
    ('auto c_group = groups.find("c");\nauto cpp_group = groups.find("cpp");\n',
     ['a.cpp:1: "c"', 'a.cpp:2: "cpp"']),
    ('switch (x) { case 1: return R"(r)"; }\n', ['a.cpp:1: "r"']),
    # Comments, character literals, longer texts and escaped quotes are no language names.
    ('// language == "python"\n/* "rust"\n "go" */ char q = \'"\'; auto m = "go.mod";\n', []),
    ('auto t = "say \\"c\\" twice"; auto u = "://";\n', []),
])
def test_check_finds_each_literal_language_name(tmp_path, source, expected):
    (tmp_path / "a.cpp").write_text(source)
    assert language_literals(tmp_path, ["python", "go", "c", "cpp", "r", "rust"]) == expected
