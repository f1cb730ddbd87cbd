"""Build the small Dart, Julia and R trees with `vantrel-cli build`, then ask `vantrel-cli query` what they hold.

The expected rows are read off the fixture sources by hand: the types each tree defines, the functions with
their qualified names, and the calls between them (a Dart method calling a top-level function, a Julia function
calling one included from another file, an R S4 method calling a function bound by assignment).
"""

import shutil
import subprocess

import pytest

from conftest import CLI, REPO_ROOT

FIXTURES = REPO_ROOT / "tests" / "fixtures" / "dart_julia_r"


def build(tree, tmp_path):
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    copy = tmp_path / tree.name
    shutil.copytree(tree, copy)
    artifact = tmp_path / "graph.tsl"
    run = subprocess.run([str(CLI), "build", str(copy), "--output", str(artifact)], capture_output=True, text=True,
                         check=False)
    assert run.returncode == 0, run.stderr
    return artifact


def query(artifact, text):
    run = subprocess.run([str(CLI), "query", "-g", str(artifact), "--format", "csv", text], capture_output=True,
                         text=True, check=False)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    return [tuple(line.split(",")) for line in lines[1:]]


TYPES = ("MATCH (t) WHERE t:Struct OR t:Class OR t:Enum OR t:Interface "
         "RETURN labels(t)[0], t.qualified_name, t.line_number ORDER BY t.qualified_name")
FUNCTIONS = "MATCH (f:Function) RETURN f.qualified_name, f.line_number ORDER BY f.qualified_name"
CALLS = ("MATCH (a:Function)-[:CALLS]->(b:Function) RETURN a.qualified_name, b.qualified_name "
         "ORDER BY a.qualified_name, b.qualified_name")

CASES = {
    "dart": {
        "tree": FIXTURES / "dart" / "shapes",
        "types": [
            ("Enum", "shapes.lib.shapes.Unit", "3"),
            ("Class", "shapes.lib.src.shape.Circle", "5"),
            ("Class", "shapes.lib.src.shape.Shape", "1"),
        ],
        # Top-level functions are not qualified by their module; members are, through their type.
        "functions": [
            ("shapes.lib.src.shape.Circle.Circle", "7"),
            ("shapes.lib.src.shape.Circle.area", "9"),
            ("shapes.lib.src.shape.Shape.area", "2"),
            ("square", "12"),
            ("total", "5"),
            ("unitCircle", "13"),
        ],
        "calls": [
            ("shapes.lib.src.shape.Circle.area", "square"),
            # `s` runs over a `List<Shape>`: the call is Shape's, whose subclasses' overrides it does not name.
            ("total", "shapes.lib.src.shape.Shape.area"),
            ("unitCircle", "shapes.lib.src.shape.Circle.Circle"),
            ("unitCircle", "total"),
        ],
    },
    "julia": {
        "tree": FIXTURES / "julia" / "Geo",
        "types": [
            ("Class", "Geo.src.Geo.Geo.AbstractPoint", "7"),
            ("Struct", "Geo.src.Geo.Geo.Point", "10"),
        ],
        "functions": [
            ("Geo.src.Geo.Geo.farthest", "17"),
            ("Geo.src.Geo.Geo.norm2", "15"),
            ("Geo.src.ops.sq", "1"),
        ],
        "calls": [
            ("Geo.src.Geo.Geo.farthest", "Geo.src.Geo.Geo.norm2"),
            ("Geo.src.Geo.Geo.norm2", "Geo.src.ops.sq"),
        ],
    },
    "r": {
        "tree": FIXTURES / "r" / "stats",
        "types": [("Struct", "stats.R.summary.Sample", "8")],
        "functions": [
            ("stats.R.helpers.total", "1"),
            ("stats.R.summary.Sample.describe", "12"),
            ("stats.R.summary.describe", "10"),
            ("stats.R.summary.my_mean", "4"),
        ],
        "calls": [
            ("stats.R.summary.Sample.describe", "stats.R.summary.my_mean"),
            ("stats.R.summary.my_mean", "stats.R.helpers.total"),
        ],
    },
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_types_functions_and_calls_of_the_built_graph(name, tmp_path):
    case = CASES[name]
    artifact = build(case["tree"], tmp_path)
    assert query(artifact, TYPES) == case["types"]
    assert query(artifact, FUNCTIONS) == case["functions"]
    assert query(artifact, CALLS) == case["calls"]


@pytest.mark.parametrize("name, language", [("dart", "dart"), ("julia", "julia"), ("r", "r")])
def test_every_fixture_file_is_recorded_with_its_language(name, language, tmp_path):
    tree = CASES[name]["tree"]
    artifact = build(tree, tmp_path)
    expected = sorted(str(p.relative_to(tree)) for p in tree.rglob("*") if p.is_file())
    rows = query(artifact, "MATCH (f:File) RETURN f.path, f.language ORDER BY f.path")
    assert rows == [(path, language) for path in expected]
