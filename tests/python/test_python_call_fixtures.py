"""Python calls that read like calls of same-named functions elsewhere, through `vantrel-cli build` and `query`.

Each small tree under tests/fixtures/python reproduces a way a name-based link goes wrong (an overloaded
function, an imported function or class, a local value, a re-export through a package's `__init__` (by name
or by a star import), a method
of a receiver whose type the source states, an attribute `__init__` constructs) or a definition that must stay a node of its own; the test states the whole set of CALLS edges the tree's graph
must hold.
"""

import pytest

from conftest import REPO_ROOT, fixture_graphs, query_graph as query

FIXTURES = REPO_ROOT / "tests" / "fixtures" / "python"
EDGES = (
    "MATCH (a:Function)-[r:CALLS]->(b:Function) "
    "RETURN a.qualified_name, b.qualified_name, b.line_number, r.call_lines"
)
FUNCTIONS = "MATCH (f:Function) RETURN f.qualified_name, f.line_number"


def without_digest(qualified_name):
    """Definitions that share a name and signature carry "#<digest>"; the line tells them apart here."""
    return qualified_name.split("#", 1)[0]


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    """The graph of one fixture tree, built from a copy so that nothing is written into the repository."""
    return fixture_graphs(tmp_path_factory, FIXTURES)


CASES = {
    # the stubs are nodes, but the call reaches the implementation alone
    "overloads": {("overloads.shapes.total", "overloads.shapes.area", 12, "17")},
    # a bare call of an imported function reaches it, not the methods of the same name
    "imported_function": {("imported_function.app.run", "imported_function.solver.numeric.solve", 1, "5")},
    # a call of an imported class is a construction, not a call of its namesake methods
    "imported_class": {("imported_class.use.value", "imported_class.use.scaled", 4, "9")},
    # parameters, assigned and loop variables and a class of the file are no functions elsewhere
    "local_names": {("local_names.use.compute", "local_names.use.handlers", 8, "17")},
    # an import of a name that a package's __init__ re-exports reaches the definition
    "reexport": {("reexport.main.main", "reexport.pkg.core.solve", 1, "5")},
    # a name a package re-exports through `from .sub import *`, over several packages, reaches the definition,
    # through the package's alias (`nx.complete_graph`) or an import from a subpackage; a module's `__all__`
    # keeps a function it does not list out of the star import
    "star_reexport": {
        ("star_reexport.main.main", "star_reexport.pkg.graphs.classic.complete_graph", 4, "6,8"),
        ("star_reexport.main.main", "star_reexport.pkg.draw.draw", 4, "7"),
    },
    # self, super(), a typed parameter and a constructed local reach their class's methods; a method of a
    # literal reaches no project function
    "receivers": {
        ("receivers.shapes.Shape.report", "receivers.shapes.Base.save", 2, "11,12"),
        ("receivers.shapes.Shape.report", "receivers.shapes.Shape.area", 7, "13,15"),
    },
    # an attribute `__init__` sets once from a construction (`self.engine = Engine()`) is of that class in every
    # method; one another method sets again (`self.other`), or set from a literal, reaches no project method
    "field_receivers": {
        ("field_receivers.garage.Car.drive", "field_receivers.garage.Engine.start", 2, "22"),
        ("field_receivers.garage.Car.drive", "field_receivers.garage.Wheel.start", 7, "23"),
    },
    # a nested function is the one its enclosing function defines, not a sibling function's namesake; a
    # function that calls itself has an edge to itself
    "nested_scopes": {
        ("nested_scopes.scopes.first", "nested_scopes.scopes.first.helper", 2, "5"),
        ("nested_scopes.scopes.second", "nested_scopes.scopes.second.helper", 9, "12"),
        ("nested_scopes.scopes.countdown", "nested_scopes.scopes.countdown", 15, "17"),
    },
    # both variants of a conditional definition can be the one called
    "definitions": {
        ("definitions.dispatch.describe", "definitions.dispatch.show", 6, "43"),
        ("definitions.dispatch.describe", "definitions.dispatch.separator", 35, "43"),
        ("definitions.dispatch.describe", "definitions.dispatch.separator", 38, "43"),
    },
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_calls_are_exactly_the_expected_edges(built, name):
    rows = query(built(name), EDGES)
    edges = {(without_digest(a), without_digest(b), line, lines) for a, b, line, lines in rows}
    assert edges == CASES[name]


def test_same_named_definitions_stay_apart(built):
    rows = query(built("definitions"), FUNCTIONS)
    functions = sorted((without_digest(name), line) for name, line in rows)
    assert functions == [
        ("definitions.dispatch.Box.size", 22),
        ("definitions.dispatch.Box.size", 26),
        ("definitions.dispatch.Box.size", 30),
        ("definitions.dispatch._", 11),
        ("definitions.dispatch._", 16),
        ("definitions.dispatch.describe", 42),
        ("definitions.dispatch.separator", 35),
        ("definitions.dispatch.separator", 38),
        ("definitions.dispatch.show", 6),
    ]
