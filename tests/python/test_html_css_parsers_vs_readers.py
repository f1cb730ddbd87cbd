"""The HTML and CSS parsers checked against independent readers over real pages and style sheets.

HTML: the standard library's html.parser reads every start tag; a heading, a form with an action or another
element with an id must be exactly the element records of the parser (kind, line, tag, id), and the stylesheet
links and script sources its imports. CSS: tinycss2 reads every rule set at the top level and inside the blocks
of @media and generic at-rules; each must be exactly one selector record (line, selector list with white space
collapsed), and the @import targets its imports.

The corpora are documentation that Debian packages install (scripts/setup names them). A page is compared
and a style sheet outside the regions the grammar could not read (where markup is broken, the readers recover
differently), and those regions must stay a small part of the files. Every file of a corpus must still be parsed
without a fault.
"""

import html.parser
import pathlib
import re
import subprocess

import pytest

from conftest import built_tool

HTML_CORPORA = [pathlib.Path(p) for p in ("/usr/share/doc/libxslt1-dev", "/usr/share/doc/nodejs",
                                          "/usr/share/doc/valgrind")]
CSS_CORPORA = [pathlib.Path(p) for p in ("/usr/share/docutils/writers", "/usr/share/doc/nodejs",
                                         "/usr/share/doc/libxslt1-dev")]
# Statements the parser records nothing in and does not enter.
CSS_NOT_ENTERED = {"supports", "keyframes", "-webkit-keyframes", "-moz-keyframes", "-o-keyframes", "scope",
                   "namespace", "charset", "import"}


pytestmark = [pytest.mark.long_running]


def corpus_or_skip(roots, patterns):
    paths = sorted({p for root in roots if root.is_dir() for pattern in patterns for p in root.rglob(pattern)
                    if p.is_file()})
    if not paths:
        pytest.skip(f"none of {', '.join(map(str, roots))} holds {patterns}: scripts/setup installs them")
    return paths


def listing(language, paths):
    """Per path: its status, the lines of the regions the grammar could not read, and its records by kind."""
    run = subprocess.run([str(built_tool("language_parse_listing")), language, "/"],
                         input="".join(f"{p}\n" for p in paths), capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    files = {}
    current = None
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = {"status": fields[2], "error_lines": set(), "element": [], "selector": [], "import": []}
            files[fields[1]] = current
        elif fields[0] == "syntax_error":
            current["error_lines"].update(range(int(fields[1]), int(fields[2]) + 1))
        elif fields[0] in current:
            current[fields[0]].append(fields[1:])
    assert set(files) == {str(p) for p in paths}
    return files


def parsed(language, paths):
    """(path, records) of every file parsed; every file must have been parsed (or, for bytes that are not UTF-8,
    recorded as skipped) without a fault."""
    files = listing(language, paths)
    for path in paths:
        record = files[str(path)]
        assert record["status"] in {"parsed", "skipped:not_utf8"}, path
        if record["status"] == "parsed":
            yield path, record


class TagReader(html.parser.HTMLParser):
    """What the parser must record, from html.parser's start tags."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.elements = []
        self.imports = []

    def handle_starttag(self, tag, attrs):
        line = self.getpos()[0]
        values = {}
        for name, value in attrs:
            values.setdefault(name, value if value is not None else "")
        if tag == "link":
            if values.get("rel", "").lower() == "stylesheet" and values.get("href"):
                self.imports.append(values["href"])
            return
        if tag == "script" and "src" in values:
            if values["src"]:
                self.imports.append(values["src"])
            return
        if tag in {"h1", "h2", "h3", "h4", "h5", "h6"}:
            kind = "heading"
        elif tag == "form":
            if "action" not in values:
                return
            kind = "form"
        elif "id" in values:
            kind = "section"
        else:
            return
        self.elements.append((kind, line, tag, values.get("id", "-")))


def test_html_pages_match_html_parser():
    compared = elements = lines = error_lines = 0
    for path, record in parsed("html", corpus_or_skip(HTML_CORPORA, ("*.html", "*.htm"))):
        text = path.read_text(encoding="utf-8")
        reader = TagReader()
        reader.feed(text)
        reader.close()
        errors = record["error_lines"]
        ours = [(kind, int(line), tag.lower(), html_id) for kind, line, _end, tag, html_id, _parent, _name
                in record["element"] if int(line) not in errors]
        expected = [element for element in reader.elements if element[1] not in errors]
        assert ours == expected, path
        if not errors:
            assert [target for (target,) in record["import"]] == reader.imports, path
        compared += 1
        elements += len(expected)
        lines += text.count("\n") + 1
        error_lines += len(errors)
    assert compared >= 100, f"only {compared} pages compared"
    # A stray character in text once turned whole pages into one error region.
    assert error_lines * 100 <= lines, f"{error_lines} of {lines} lines lie in error regions"
    assert elements >= 1000, f"only {elements} elements compared"


def without_comments(selector):
    """The selector list without comments (tinycss2 drops them from a prelude; the name keeps them)."""
    return " ".join(re.sub(r"/\*.*?\*/", " ", selector, flags=re.S).split())


def css_expected(rules, tinycss2, selectors, imports):
    for rule in rules:
        if rule.type == "qualified-rule":
            prelude = without_comments(tinycss2.serialize(rule.prelude))
            if prelude:
                selectors.append((rule.source_line, prelude))
        elif rule.type == "at-rule" and rule.lower_at_keyword == "import":
            imports.append(import_target(rule.prelude))
        elif rule.type == "at-rule" and rule.lower_at_keyword not in CSS_NOT_ENTERED and rule.content is not None:
            inner = tinycss2.parse_rule_list(rule.content, skip_comments=True, skip_whitespace=True)
            css_expected(inner, tinycss2, selectors, imports)


def import_target(prelude):
    for token in prelude:
        if token.type in {"string", "url"}:
            return token.value
        if token.type == "function" and token.lower_name == "url":
            for argument in token.arguments:
                if argument.type in {"string", "ident"}:
                    return argument.value
    return None


def test_style_sheets_match_tinycss2():
    tinycss2 = pytest.importorskip("tinycss2", reason="scripts/setup installs python3-tinycss2")
    compared = lines = error_lines = 0
    for path, record in parsed("css", corpus_or_skip(CSS_CORPORA, ("*.css",))):
        text = path.read_text(encoding="utf-8")
        selectors, imports = [], []
        rules = tinycss2.parse_stylesheet(text, skip_comments=True, skip_whitespace=True)
        css_expected(rules, tinycss2, selectors, imports)
        errors = record["error_lines"]
        ours = [(int(line), without_comments(name)) for line, _end, _qualified, name in record["selector"]
                if int(line) not in errors]
        assert ours == [selector for selector in selectors if selector[0] not in errors], path
        if not errors:
            assert [target for (target,) in record["import"]] == imports, path
        compared += 1
        lines += text.count("\n") + 1
        error_lines += len(errors)
    assert compared >= 20, f"only {compared} style sheets compared"
    assert error_lines * 100 <= lines, f"{error_lines} of {lines} lines lie in error regions"
