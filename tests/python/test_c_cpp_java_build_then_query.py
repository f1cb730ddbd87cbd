"""Build the small C, C++ and Java trees with `vantrel-cli build`, then ask `vantrel-cli query` what they hold.

The expected rows are read off the fixture sources by hand: the types each tree defines (one record per type,
however often C code names `struct point`), the calls between its functions, and the methods and interfaces of
the Java classes.
"""

import pytest

from built_graph import build, query
from conftest import REPO_ROOT

FIXTURES = REPO_ROOT / "tests" / "fixtures"


TYPES = ("MATCH (t) WHERE t:Struct OR t:Class OR t:Enum OR t:Interface "
         "RETURN labels(t)[0], t.qualified_name, t.line_number ORDER BY t.qualified_name")
CALLS = ("MATCH (a:Function)-[:CALLS]->(b:Function) RETURN a.qualified_name, b.qualified_name "
         "ORDER BY a.qualified_name, b.qualified_name")

CASES = {
    "c": {
        "tree": FIXTURES / "c_cpp" / "c",
        "types": [
            ("Enum", "include/geometry/Orientation", "19"),
            ("Struct", "include/geometry/point", "9"),
            ("Struct", "include/geometry/polygon", "14"),
        ],
        "calls": [
            ("src/geometry/farthest", "src/geometry/point_distance"),
            ("src/geometry/polygon_perimeter", "src/geometry/point_distance"),
            ("src/main/main", "src/geometry/polygon_perimeter"),
        ],
    },
    "cpp": {
        "tree": FIXTURES / "c_cpp" / "cpp",
        "types": [
            ("Class", "engine/shape::engine::Circle", "21"),
            ("Class", "engine/shape::engine::Registry", "31"),
            ("Class", "engine/shape::engine::Shape", "11"),
        ],
        # Definitions outside their class are named by it (the header's declaration of one name keeps its own
        # digest); `area()` in Shape's method is Shape's virtual, `extra.area()` on a Circle is Circle's, and
        # `shapes.size()` on a parameter declared a Registry is Registry's, though `size` is a library name too.
        "calls": [
            ("engine/shape::engine::Shape::describe#552fd7c51d54fe8709f30d2ad8ce1c7e2fd7fcc2390a23935d6ebd85fcf13777",
             "engine/shape::engine::Shape::area"),
            ("engine/shape::engine::total_area",
             "engine/shape::engine::Circle::area#aa09b0c5abf1f683f29440fd56132cfe72f03e7c7b10ad376d0ef5eca525edfb"),
            ("engine/shape::engine::total_area", "engine/shape::engine::Registry::size"),
            ("engine/shape::engine_total", "engine/shape::engine::Circle::Circle"),
            ("engine/shape::engine_total", "engine/shape::engine::Registry::add"),
            ("engine/shape::engine_total", "engine/shape::engine::total_area"),
        ],
    },
    "java": {
        "tree": FIXTURES / "java",
        "types": [
            ("Class", "acme.shop.Cart", "6"),
            # An enum declared in a class is named inside it.
            ("Enum", "acme.shop.Cart.State", "11"),
            ("Class", "acme.shop.CartTest", "3"),
            ("Class", "acme.shop.Item", "4"),
            ("Interface", "acme.shop.Priced", "3"),
        ],
        "calls": [
            # The anonymous class's method is the caller of the calls in its body.
            ("acme.shop.Cart$1.run", "acme.shop.Cart.total"),
            ("acme.shop.Cart.total", "acme.shop.Item.price"),
            ("acme.shop.Cart.totalWithDiscount", "acme.shop.Cart.total"),
            # `cart` is a local declared `Cart`: its calls reach Cart's methods alone, `add` included.
            ("acme.shop.CartTest.totalSumsPrices", "acme.shop.Cart.add"),
            ("acme.shop.CartTest.totalSumsPrices", "acme.shop.Cart.total"),
            ("acme.shop.CartTest.totalSumsPrices", "acme.shop.Item.Item"),
        ],
    },
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_types_and_calls_of_the_built_graph(name, tmp_path):
    case = CASES[name]
    artifact = build(case["tree"], tmp_path)
    assert query(artifact, TYPES) == case["types"]
    assert query(artifact, CALLS) == case["calls"]


def test_c_struct_named_in_many_declarations_is_one_node(tmp_path):
    """geometry.c and main.c name `struct point` in variables, parameters and return types; only the header
    declares it, so the graph has one Struct point, with the header's fields."""
    artifact = build(FIXTURES / "c_cpp" / "c", tmp_path)
    rows = query(artifact, "MATCH (s:Struct) WHERE s.name = 'point' RETURN s.qualified_name, s.file_path")
    assert rows == [("include/geometry/point", "include/geometry.h")]


def test_java_types_keep_methods_interfaces_and_constants(tmp_path):
    artifact = build(FIXTURES / "java", tmp_path)
    relations = query(artifact, "MATCH (c)-[r]->(m) WHERE type(r) IN ['IMPLEMENTS', 'HAS_METHOD'] AND "
                                "c.qualified_name = 'acme.shop.Cart' RETURN type(r), m.qualified_name "
                                "ORDER BY m.qualified_name")
    assert relations == [
        ("HAS_METHOD", "acme.shop.Cart.add"),
        ("HAS_METHOD", "acme.shop.Cart.total"),
        ("HAS_METHOD", "acme.shop.Cart.totalWithDiscount"),
        ("IMPLEMENTS", "acme.shop.Priced"),
    ]
    # The anonymous class's `run` is not Cart's: it is named under the anonymous class, as the compiler names it.
    runs = query(artifact, "MATCH (f:Function) WHERE f.name = 'run' RETURN f.qualified_name")
    assert runs == [("acme.shop.Cart$1.run",)]
    assert query(artifact, "MATCH (c:Constant) RETURN c.qualified_name") == [("acme.shop.Cart.MAX_ITEMS",)]
