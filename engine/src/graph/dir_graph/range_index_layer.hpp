#pragma once

#include <map>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/index_key_hash.hpp"
#include "graph/dir_graph/layer_stack.hpp"

namespace tessel::graph::dir_graph {

using RangeLayer = std::map<datatypes::Value, IndexSlot, ValueTotalLess>;

// One end of a range: a value that belongs to it, a value that does not, or no limit.
struct RangeBound {
  enum class Kind : std::uint8_t { Included, Excluded, Unbounded };
  Kind kind = Kind::Unbounded;
  datatypes::Value value;

  static RangeBound included(datatypes::Value v) { return {Kind::Included, std::move(v)}; }
  static RangeBound excluded(datatypes::Value v) { return {Kind::Excluded, std::move(v)}; }
  static RangeBound unbounded() { return {}; }
};

// The layered stack of ordered layers: keys in the total order of values (kinds ranked first, so every
// Int64 sorts before every Float64), answering range walks besides the operations of every layered index.
class RangeIndex : public LayerStack<RangeLayer> {
 public:
  using LayerStack<RangeLayer>::LayerStack;

  // Calls visit(value, nodes) for every visible entry within the bounds, ascending. One layer is walked in
  // place; several are merged through a temporary ordered map of references in which the newest layer
  // holding a value decides and a tombstone hides it.
  template <typename Visit>
  void for_each_in_range(const RangeBound& lower, const RangeBound& upper, Visit&& visit) const {
    if (layers().empty() || bounds_empty(lower, upper)) return;
    if (layers().size() == 1) {
      walk_layer(*layers()[0], lower, upper, [&](const auto& entry) {
        if (entry.second) visit(entry.first, *entry.second);
      });
      return;
    }
    std::map<const datatypes::Value*, const IndexSlot*, DerefLess> merged;
    for (auto layer = layers().rbegin(); layer != layers().rend(); ++layer) {
      walk_layer(**layer, lower, upper, [&](const auto& entry) { merged.try_emplace(&entry.first, &entry.second); });
    }
    for (const auto& [value, slot] : merged) {
      if (slot->has_value()) visit(*value, **slot);
    }
  }

  std::vector<std::pair<const datatypes::Value*, const NodeList*>> range(const RangeBound& lower,
                                                                          const RangeBound& upper) const {
    std::vector<std::pair<const datatypes::Value*, const NodeList*>> out;
    for_each_in_range(lower, upper,
                      [&](const datatypes::Value& value, const NodeList& nodes) { out.emplace_back(&value, &nodes); });
    return out;
  }

 private:
  struct DerefLess {
    bool operator()(const datatypes::Value* a, const datatypes::Value* b) const noexcept { return a->cmp(*b) < 0; }
  };

  static bool bounds_empty(const RangeBound& lower, const RangeBound& upper) {
    if (lower.kind == RangeBound::Kind::Unbounded || upper.kind == RangeBound::Kind::Unbounded) return false;
    const auto order = lower.value.cmp(upper.value);
    if (order > 0) return true;
    return order == 0 &&
           (lower.kind == RangeBound::Kind::Excluded || upper.kind == RangeBound::Kind::Excluded);
  }

  template <typename Visit>
  static void walk_layer(const RangeLayer& layer, const RangeBound& lower, const RangeBound& upper, Visit&& visit) {
    auto it = layer.begin();
    if (lower.kind == RangeBound::Kind::Included) it = layer.lower_bound(lower.value);
    if (lower.kind == RangeBound::Kind::Excluded) it = layer.upper_bound(lower.value);
    for (; it != layer.end(); ++it) {
      if (upper.kind != RangeBound::Kind::Unbounded) {
        const auto order = it->first.cmp(upper.value);
        if (order > 0 || (order == 0 && upper.kind == RangeBound::Kind::Excluded)) break;
      }
      visit(*it);
    }
  }
};

}  // namespace tessel::graph::dir_graph
