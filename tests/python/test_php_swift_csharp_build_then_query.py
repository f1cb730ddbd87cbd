"""Build the small PHP, Swift and C# trees with `vantrel-cli build`, then ask `vantrel-cli query` what they hold.

The expected rows are read off the fixture sources by hand: the types each tree defines, the calls between its
functions, and the methods that each type's body (or extension) holds.
"""

import pytest

from built_graph import build, query
from conftest import REPO_ROOT

FIXTURES = REPO_ROOT / "tests" / "fixtures"


TYPES = ("MATCH (t) WHERE t:Struct OR t:Class OR t:Enum OR t:Interface OR t:Trait OR t:Protocol "
         "RETURN labels(t)[0], t.qualified_name, t.line_number ORDER BY t.qualified_name")
CALLS = ("MATCH (a:Function)-[:CALLS]->(b:Function) RETURN a.qualified_name, b.qualified_name "
         "ORDER BY a.qualified_name, b.qualified_name")
METHODS = ("MATCH (t)-[:HAS_METHOD]->(m:Function) RETURN t.qualified_name, m.qualified_name "
           "ORDER BY t.qualified_name, m.qualified_name")

CASES = {
    "php": {
        "types": [
            ("Class", "Shop\\Cart", "6"),
            ("Class", "Shop\\Item", "4"),
            ("Interface", "Shop\\Pricing\\Priced", "4"),
            ("Class", "Shop\\Tests\\CartTest", "7"),
        ],
        "calls": [
            ("Shop\\Cart\\total", "Shop\\Item\\price"),
            ("Shop\\Tests\\CartTest\\testTotalSumsPrices", "Shop\\Cart\\add"),
            ("Shop\\Tests\\CartTest\\testTotalSumsPrices", "Shop\\Cart\\total"),
            ("Shop\\Tests\\CartTest\\testTotalSumsPrices", "Shop\\Pricing\\Priced\\total"),
            # Top-level functions are qualified by their bare name. `Cart $cart` owns `total`: the interface's
            # declaration of the name is no callee.
            ("checkout", "Shop\\Cart\\total"),
        ],
        "methods": [
            ("Shop\\Cart", "Shop\\Cart\\add"),
            ("Shop\\Cart", "Shop\\Cart\\total"),
            ("Shop\\Item", "Shop\\Item\\__construct"),
            ("Shop\\Item", "Shop\\Item\\price"),
            ("Shop\\Tests\\CartTest", "Shop\\Tests\\CartTest\\testTotalSumsPrices"),
        ],
    },
    "swift": {
        "types": [
            # The extension of Cart in the same file adds its methods to the class and leaves its node alone.
            ("Class", "Shop.Cart.Cart", "15"),
            ("Struct", "Shop.Cart.Item", "7"),
            ("Protocol", "Shop.Cart.Priced", "3"),
            # A Swift enum is a class-like record.
            ("Class", "Shop.Checkout.Currency", "5"),
        ],
        "calls": [
            ("Shop.Cart.Cart.isEmpty", "Shop.Cart.Cart.total"),
            ("Shop.Cart.Cart.total", "Shop.Cart.Item.price"),
            # `cart` is a Cart, whose own `total` the call reaches, not the protocol's requirement.
            ("checkout", "Shop.Cart.Cart.total"),
        ],
        "methods": [
            ("Shop.Cart.Cart", "Shop.Cart.Cart.add"),
            ("Shop.Cart.Cart", "Shop.Cart.Cart.isEmpty"),
            ("Shop.Cart.Cart", "Shop.Cart.Cart.total"),
            ("Shop.Cart.Item", "Shop.Cart.Item.price"),
            ("Shop.Checkout.Currency", "Shop.Checkout.Currency.symbol"),
        ],
    },
    "csharp": {
        "types": [
            ("Class", "Shop.Cart", "7"),
            ("Enum", "Shop.Currency", "8"),
            ("Interface", "Shop.IPriced", "3"),
            ("Class", "Shop.Item", "10"),
            ("Class", "Shop.Tests.CartTests", "3"),
        ],
        "calls": [
            ("Shop.Cart.Total", "Shop.Item.Price"),
            # `cart` is a `new Cart()`: `cart.Add(..)` is Cart's own `Add`, though a library collection's method
            # bears the name too, and `cart.Total()` Cart's own `Total`, not the interface's declaration.
            ("Shop.Tests.CartTests.TotalSumsPrices", "Shop.Cart.Add"),
            ("Shop.Tests.CartTests.TotalSumsPrices", "Shop.Cart.Total"),
            ("Shop.Tests.CartTests.TotalSumsPrices", "Shop.Item.Item"),
            ("Shop.Tests.CartTests.TotalSumsPrices", "Shop.Tests.CartTests.Check"),
        ],
        "methods": [
            ("Shop.Cart", "Shop.Cart.Add"),
            ("Shop.Cart", "Shop.Cart.Total"),
            ("Shop.IPriced", "Shop.IPriced.Total"),
            ("Shop.Item", "Shop.Item.Item"),
            ("Shop.Item", "Shop.Item.Price"),
            ("Shop.Tests.CartTests", "Shop.Tests.CartTests.Check"),
            ("Shop.Tests.CartTests", "Shop.Tests.CartTests.TotalSumsPrices"),
        ],
    },
}


def test_csharp_members_keep_fields_constants_and_imports(tmp_path):
    artifact = build(FIXTURES / "csharp", tmp_path)
    assert query(artifact, "MATCH (c:Constant) RETURN c.qualified_name") == [("Shop.Cart.MaxItems",)]
    assert query(artifact, "MATCH (f:File) WHERE f.path = 'Shop/Cart.cs' RETURN f.module") == [("Shop",)]


@pytest.mark.parametrize("name", sorted(CASES))
def test_types_calls_and_methods_of_the_built_graph(name, tmp_path):
    case = CASES[name]
    artifact = build(FIXTURES / name, tmp_path)
    assert query(artifact, TYPES) == case["types"]
    assert query(artifact, CALLS) == case["calls"]
    assert query(artifact, METHODS) == case["methods"]
