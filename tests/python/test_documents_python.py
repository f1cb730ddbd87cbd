"""vantrel.build(include_docs=True): documents of a small project become Doc nodes linked to its code, files and
project, through the Python function and through a revision build of a repository made at test time."""

import json
import pathlib
import shutil
import subprocess

import pytest

import vantrel
from conftest import BUILD_DIR

SHOP = pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "loader" / "shop"
CLI = BUILD_DIR / "bin" / "vantrel-cli"

README = """---
title: Shop
tags: [retail, demo]
---
# Shop

The total comes from `price_of` and `Book`; see [the guide](docs/guide.md) and [the cart](shop/cart.py).

```
`total` inside a fence is not a mention
```
"""

GUIDE = """Guide
=====

:func:`shop.cart.total` adds prices; back to :doc:`/README`.
"""


@pytest.fixture
def project(tmp_path):
    tree = tmp_path / "shop"
    shutil.copytree(SHOP, tree)
    (tree / "pyproject.toml").write_text('[project]\nname = "shop"\nversion = "1.0"\n')
    (tree / "README.md").write_text(README)
    (tree / "docs").mkdir()
    (tree / "docs" / "guide.rst").write_text(GUIDE)
    return tree


def edges(artifact):
    """Every edge that starts or ends at a Doc node, as (type, source id, target id)."""
    found = set()
    for query in ("MATCH (a)-[r]->(b:Doc) RETURN type(r), a.id, b.id",
                  "MATCH (a:Doc)-[r]->(b) RETURN type(r), a.id, b.id"):
        run = subprocess.run([str(CLI), "query", "-g", str(artifact), "--format", "json", query],
                             capture_output=True, text=True, check=False)
        assert run.returncode == 0, run.stderr
        found.update(tuple(row) for row in json.loads(run.stdout)["rows"])
    return sorted(found)


EXPECTED = [
    ("DOCUMENTS", "README", "docs/guide"),
    ("DOCUMENTS", "README", "shop/cart.py"),
    ("DOCUMENTS", "docs/guide", "README"),
    ("HAS_DOC", "shop", "README"),
    ("HAS_DOC", "shop", "docs/guide"),
    ("MENTIONS", "README", "shop.cart.price_of"),
    ("MENTIONS", "README", "shop.models.Book"),
    ("MENTIONS", "docs/guide", "shop.cart.total"),
]


def test_python_build_ingests_documents_with_their_edges(project, tmp_path):
    saved = tmp_path / "out.tsl"
    graph = vantrel.build(str(project), save_to=str(saved), include_docs=True)
    assert graph.edge_type_counts["MENTIONS"] == 3
    assert edges(saved) == EXPECTED


def test_without_include_docs_no_document_is_read(project, tmp_path):
    saved = tmp_path / "out.tsl"
    vantrel.build(str(project), save_to=str(saved))
    assert edges(saved) == []


def test_revision_build_ingests_the_documents_of_the_revision(project, tmp_path):
    git = ["git", "-C", str(project), "-c", "user.name=t", "-c", "user.email=t@example.org"]
    subprocess.run(["git", "init", "-q", str(project)], check=True)
    subprocess.run(git + ["add", "-A"], check=True)
    subprocess.run(git + ["commit", "-qm", "docs"], check=True)
    (project / "README.md").write_text("# Changed after the commit\n")
    saved = tmp_path / "rev.tsl"
    run = subprocess.run([str(CLI), "build", str(project), "--rev", "HEAD", "--include-docs", "--output", str(saved)],
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    assert edges(saved) == EXPECTED
