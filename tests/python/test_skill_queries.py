"""The query patterns `vantrel skill install` hands an agent, run against a graph `vantrel build` made."""

import json
import os
import re
import subprocess

from conftest import CLI

TARGET_PLACEHOLDER = "'pkg.module.f'"


def installed_patterns(home):
    """Installs the skill under a private home and returns its statements by recipe name."""
    env = dict(os.environ, HOME=str(home))
    subprocess.run([str(CLI), "skill", "install", "--host", "claude"], check=True, capture_output=True, env=env,
                   timeout=60)
    queries = (home / ".claude" / "skills" / "vantrel-code-review" / "references" / "queries.md").read_text()
    found = re.findall(r"<!-- vantrel-query: ([a-z-]+) -->\n```cypher\n(.*?)```", queries, re.S)
    return dict(found)


def query(graph, text):
    run = subprocess.run([str(CLI), "query", "-g", str(graph), "--format", "json", text], capture_output=True,
                         text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


def test_production_and_test_callers_follow_the_graphs_test_classification(tmp_path):
    # A production module whose name holds "test" (contest) and a test module calling the same function: the
    # split must come from the build's own classification, not from a substring of the path.
    project = tmp_path / "project"
    (project / "shop").mkdir(parents=True)
    (project / "tests").mkdir()
    (project / "shop" / "__init__.py").write_text("")
    (project / "shop" / "core.py").write_text("def price():\n    return 1\n")
    (project / "shop" / "contest.py").write_text("from shop.core import price\n\n\ndef award():\n    return price()\n")
    (project / "tests" / "test_core.py").write_text(
        "from shop.core import price\n\n\ndef test_price():\n    assert price() == 1\n")
    graph = tmp_path / "shop.tsl"
    subprocess.run([str(CLI), "build", str(project), "--output", str(graph)], check=True, capture_output=True,
                   timeout=120)

    listing = query(graph, "MATCH (c:Function)-[:CALLS]->(f:Function {name: 'price'}) "
                           "RETURN f.qualified_name AS target, c.name AS caller, c.is_test AS is_test")
    rows = [dict(zip(listing["columns"], row)) for row in listing["rows"]]
    assert {(row["caller"], row["is_test"]) for row in rows} == {("award", False), ("test_price", True)}, rows
    target = rows[0]["target"]

    patterns = installed_patterns(tmp_path / "home")
    callers = {}
    for recipe in ("production-callers", "test-callers"):
        text = patterns[recipe].replace(TARGET_PLACEHOLDER, "$target")
        assert "$target" in text, patterns[recipe]
        result = query(graph, text.replace("$target", json.dumps(target).replace('"', "'")))
        callers[recipe] = [row[0].rsplit(".", 1)[-1] for row in result["rows"]]
    assert callers == {"production-callers": ["award"], "test-callers": ["test_price"]}
