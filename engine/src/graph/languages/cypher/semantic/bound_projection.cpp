/*
 * Walks the projection's items once in order, numbering slots from 0 and interning the key of each
 * item that is nothing but a property read.
 */
#include "graph/languages/cypher/semantic/bound_projection.hpp"

namespace tessel::graph::languages::cypher::semantic {

BoundProjection bind_projection(const std::vector<ReturnItem>& items) {
  BoundProjection bound;
  bound.items.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    BoundItem item;
    item.slot = static_cast<std::uint32_t>(i);
    // In `RETURN n, n.age + 1, n.age` only slot 2 takes the Property form; the others keep the
    // default Expression.
    if (const auto* access = items[i].expression.as<expr::PropertyAccess>()) {
      item.form = BoundItemForm::Property;
      item.variable = access->variable;
      item.property = access->property;
      item.key = storage::InternedKey::from_name(access->property);
    }
    bound.items.push_back(std::move(item));
  }
  return bound;
}

}  // namespace tessel::graph::languages::cypher::semantic
