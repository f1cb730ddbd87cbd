"""Build a real documentation tree with `vantrel-cli build --include-docs` and check its documents against
independent readers: docutils for reStructuredText section titles, markdown-it (CommonMark) for markdown headings, links
and code spans.

The tree is made at test time from the markdown and reStructuredText sources that installed Debian packages ship
under /usr/share/doc (pip's Sphinx sources, the benchmark library's guides) plus the benchmark library's header and
pip's command-line sources, so that documents have code to mention. Hostile documents are added beside them: they must be
skipped with their reason while the build succeeds.
"""

import json
import pathlib
import posixpath
import re
import shutil
import subprocess

import pytest

from conftest import BUILD_DIR

CLI = BUILD_DIR / "bin" / "vantrel-cli"
SOURCES = {
    "pip": pathlib.Path("/usr/share/doc/python3-pip/html"),
    "benchmark": pathlib.Path("/usr/share/doc/libbenchmark-dev"),
}
# Code for the documents to mention: the benchmark library's header (read as C++) and pip's own sources.
HEADER = pathlib.Path("/usr/include/benchmark/benchmark.h")
# Only the part of pip that its architecture notes describe, so that the tree stays small.
PIP_SOURCES = pathlib.Path("/usr/lib/python3/dist-packages/pip/_internal/cli")
# Markup whose rendering only drops characters: literals, emphasis, escapes.
DROPPED_MARKUP = re.compile(r"[`*]|\\(?=.)")
# Markup that rendering rewrites (roles, substitutions, references): such titles are not compared.
REWRITING_MARKUP = re.compile(r"[|:<>\[\]{}_]")

docutils_core = pytest.importorskip("docutils.core", reason="python3-docutils is not installed")
docutils_nodes = pytest.importorskip("docutils.nodes", reason="python3-docutils is not installed")
markdown_it = pytest.importorskip("markdown_it", reason="python3-markdown-it is not installed")


def query(artifact, cypher):
    run = subprocess.run([str(CLI), "query", "-g", str(artifact), "--format", "json", cypher],
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    return [tuple(row) for row in json.loads(run.stdout)["rows"]]


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    tree = tmp_path_factory.mktemp("docs") / "tree"
    copied = []
    for prefix, source in SOURCES.items():
        if not source.is_dir():
            continue
        for path in sorted(source.rglob("*")):
            if path.is_file() and not path.is_symlink() and path.suffix in (".md", ".rst"):
                target = tree / prefix / path.relative_to(source)
                target.parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(path, target)
                copied.append(target.relative_to(tree).as_posix())
    if len([p for p in copied if p.endswith(".rst")]) < 3 or len([p for p in copied if p.endswith(".md")]) < 3:
        pytest.skip("this machine ships too few markdown and reStructuredText sources under /usr/share/doc")
    if HEADER.is_file():
        (tree / "benchmark" / "include").mkdir(parents=True, exist_ok=True)
        shutil.copyfile(HEADER, tree / "benchmark" / "include" / "benchmark.hpp")
    if PIP_SOURCES.is_dir():
        shutil.copytree(PIP_SOURCES, tree / "pip" / "src" / "pip" / "_internal" / "cli",
                        ignore=lambda directory, names: [n for n in names if n == "__pycache__"])
    hostile = tree / "hostile"
    hostile.mkdir()
    (hostile / "invalid.rst").write_bytes(b"Title \xc3\x28\n=======\n")
    (hostile / "invalid.md").write_bytes(b"# bad \xff bytes\n")
    (hostile / "long_line.md").write_bytes(b"# Long\n" + b"x" * (10 << 20) + b"\n")
    (hostile / "nested.md").write_text("# Nested\n" + ">" * 100000 + " quote\n" + "[" * 100000 + "\n"
                                       + "".join("  " * i + "- item\n" for i in range(500)))
    (hostile / "nested_front_matter.md").write_text("---\nx: " + "[" * 100000 + "\n---\n# Never\n")
    artifact = tree.parent / "graph.tsl"
    run = subprocess.run([str(CLI), "build", str(tree), "--include-docs", "--verbose", "--output", str(artifact)],
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    return tree, artifact, run.stderr, copied


@pytest.fixture(scope="module")
def docs(built):
    _, artifact, _, _ = built
    rows = query(artifact, "MATCH (d:Doc) RETURN d.id, d.title, d.file_path, d.headings")
    return {doc_id: {"title": title, "path": path, "headings": json.loads(headings) if headings else []}
            for doc_id, title, path, headings in rows}


def test_every_document_file_is_one_doc_node_and_hostile_ones_are_skipped(built, docs):
    _, _, stderr, copied = built
    expected = {re.sub(r"\.(md|rst)$", "", path): path for path in copied}
    expected["hostile/nested"] = "hostile/nested.md"
    assert {doc_id: doc["path"] for doc_id, doc in docs.items()} == expected
    for line in ("[docs] skipped hostile/invalid.rst: is not valid UTF-8",
                 "[docs] skipped hostile/invalid.md: is not valid UTF-8",
                 "[docs] skipped hostile/long_line.md: is larger than the 4194304-byte document ceiling"):
        assert line in stderr.splitlines()
    assert any(line.startswith("[docs] skipped hostile/nested_front_matter.md: front matter is not valid YAML")
               for line in stderr.splitlines())
    summary = [line for line in stderr.splitlines() if line.startswith("[docs] ingested ")]
    assert len(summary) == 1
    md = sum(1 for path in expected.values() if path.endswith(".md"))
    assert summary[0].startswith(f"[docs] ingested {len(expected)} doc(s) ({md} md/mdx, {len(expected) - md} rst); ")


def docutils_read(text):
    """Section titles, and the texts of inline literals and of roles docutils does not know (Sphinx's)."""
    settings = {"report_level": 5, "halt_level": 5, "file_insertion_enabled": False, "raw_enabled": False,
                "warning_stream": False}
    tree = docutils_core.publish_doctree(text, settings_overrides=settings)
    titles = [node.astext() for node in tree.findall(docutils_nodes.title)
              if isinstance(node.parent, (docutils_nodes.section, docutils_nodes.document))]
    code = [node.astext() for node in tree.findall(lambda n: isinstance(n, (docutils_nodes.literal,
                                                                             docutils_nodes.problematic)))]
    return titles, code


def mentioned_by(spans, target, title):
    return any(target in span or (title and re.search(rf"\b{re.escape(title)}\b", span)) for span in spans)


@pytest.fixture(scope="module")
def mentions(built):
    _, artifact, _, _ = built
    found = {}
    for doc_id, target, title in query(artifact, "MATCH (d:Doc)-[:MENTIONS]->(t) RETURN d.id, t.id, t.title"):
        found.setdefault(doc_id, []).append((target, title))
    return found


def test_rst_titles_and_mentions_match_docutils(built, docs, mentions):
    tree, _, _, _ = built
    compared = 0
    for doc_id, doc in docs.items():
        if not doc["path"].endswith(".rst"):
            continue
        titles, code = docutils_read((tree / doc["path"]).read_text())
        # Every mention is named by an inline literal or a role the reader sees.
        for target, title in mentions.get(doc_id, []):
            assert mentioned_by(code, target, title), (doc_id, target)
        plain = [title for title in titles if not REWRITING_MARKUP.search(title)]
        # Every section docutils finds is found by its underline, in document order.
        ours = iter(DROPPED_MARKUP.sub("", heading) for heading in doc["headings"])
        assert all(title in ours for title in plain[:64]), (doc_id, plain, doc["headings"])
        if titles and not REWRITING_MARKUP.search(titles[0]):
            assert DROPPED_MARKUP.sub("", doc["title"]) == titles[0], doc_id
            compared += 1
    assert compared >= 3


def render(text):
    """Headings, inline code spans and link targets as a CommonMark reader sees them."""
    tokens = markdown_it.MarkdownIt("commonmark").parse(re.sub(r"\A---\n.*?\n---\n", "", text, flags=re.S))
    headings, code, links = [], [], []
    for i, token in enumerate(tokens):
        if token.type == "heading_open":
            headings.append(tokens[i + 1].content)
        for child in token.children or []:
            if child.type == "code_inline":
                code.append(child.content)
            elif child.type == "link_open" and child.attrGet("href"):
                links.append(child.attrGet("href"))
    return headings, code, links


def setext_titles(text):
    lines = text.splitlines()
    return {lines[i].strip() for i in range(len(lines) - 1) if re.fullmatch(r"\s{0,3}(=+|-+)\s*", lines[i + 1])}


def test_markdown_headings_links_and_mentions_match_commonmark(built, docs, mentions):
    tree, artifact, _, _ = built
    doc_links = set(query(artifact, "MATCH (d:Doc)-[:DOCUMENTS]->(t:Doc) RETURN d.id, t.id"))
    expected_links = set()
    compared = 0
    for doc_id, doc in docs.items():
        if not doc["path"].endswith(".md") or doc_id.startswith("hostile/"):
            continue
        text = (tree / doc["path"]).read_text()
        headings, spans, links = render(text)
        oracle = {DROPPED_MARKUP.sub("", re.sub(r"\s*#+\s*$", "", h)) for h in headings}
        ours = [DROPPED_MARKUP.sub("", re.sub(r"\s*#+\s*$", "", h)) for h in doc["headings"]]
        # No false headings (a '#' line in a code block, say); every heading the reader finds is ours unless
        # it is written as a setext heading, which the line rule does not read.
        for heading in ours:
            if not REWRITING_MARKUP.search(heading) and "&" not in heading:
                assert heading in oracle, (doc_id, heading)
        comparable = {h for h in oracle if not REWRITING_MARKUP.search(h) and "&" not in h}
        missing = comparable - set(ours) - setext_titles(text)
        assert not missing, (doc_id, missing)
        compared += 1
        # Every mention is named by a code span the reader sees outside code blocks.
        for target, title in mentions.get(doc_id, []):
            assert mentioned_by(spans, target, title), (doc_id, target)
        directory = posixpath.dirname(doc_id)
        for href in links:
            path = href.split("#")[0].split("?")[0]
            if not path or "://" in path or path.startswith("mailto:") or not path.lower().endswith(".md"):
                continue
            resolved = posixpath.normpath(posixpath.join(directory, path) if not path.startswith("/") else path[1:])
            target = resolved[: -len(".md")]
            if target in docs and target != doc_id:
                expected_links.add((doc_id, target))
    assert compared >= 3
    md_links = {(source, target) for source, target in doc_links if docs[source]["path"].endswith(".md")}
    # Every document link is one the reader sees as a link.
    assert md_links <= expected_links
    assert len(md_links) >= min(1, len(expected_links))


def test_documents_mention_the_code_beside_them(built, mentions):
    if not (HEADER.is_file() and PIP_SOURCES.is_dir()):
        pytest.skip("the benchmark header or pip's sources are not on this machine")
    sources = {doc_id.split("/")[0] for doc_id in mentions}
    assert sources == {"benchmark", "pip"}, mentions
