#pragma once

#include "hashing/flat_hash.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "error/internal_fault.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/index_layer_fwd.hpp"

namespace tessel::graph::dir_graph {

// The slot's node list, an empty one in place of a tombstone.
inline NodeList& slot_list(IndexSlot& slot) {
  if (!slot) slot.emplace();
  return *slot;
}

// A stack of at most 32 shared layers, each a map from a key to a slot; position 0 is the oldest. The
// newest layer holding a key decides. Copying the stack copies layer references only, so copies of a graph
// container share every layer; a layer is written only while this stack holds its sole reference (the use
// count is atomic, and no weak reference is ever taken), and a shared top leads to a private layer on top
// or, at 32 layers, to a merge of the whole stack. `Map` is a hash map (equality and composite indexes) or an
// ordered map (range indexes); the discipline is the same.
template <typename Map>
class LayerStack {
 public:
  using Key = typename Map::key_type;
  using LayerRef = std::shared_ptr<Map>;
  static constexpr std::size_t kMaxLayers = 32;

  LayerStack() = default;
  // A freshly built index: one uniquely owned layer.
  explicit LayerStack(Map layer) { layers_.push_back(std::make_shared<Map>(std::move(layer))); }

  std::size_t layer_count() const noexcept { return layers_.size(); }
  const std::vector<LayerRef>& layers() const noexcept { return layers_; }
  bool is_flat() const noexcept { return layers_.size() == 1 && layers_[0].use_count() == 1; }

  // The visible slot of a key, or null when no layer holds it.
  const IndexSlot* visible_slot(const Key& key) const {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
      auto found = (*it)->find(key);
      if (found != (*it)->end()) return &found->second;
    }
    return nullptr;
  }

  const NodeList* get(const Key& key) const {
    const IndexSlot* slot = visible_slot(key);
    return slot != nullptr && slot->has_value() ? &**slot : nullptr;
  }

  NodeList& nodes_mut(const Key& key) {
    if (is_flat()) {
      return slot_list(flat_map_checked().try_emplace(key).first->second);
    }
    return copy_up(key, get(key));
  }

  NodeList* existing_nodes_mut(const Key& key) {
    if (is_flat()) {
      Map& map = flat_map_checked();
      auto found = map.find(key);
      if (found == map.end() || !found->second) return nullptr;
      return &*found->second;
    }
    const NodeList* visible = get(key);
    if (visible == nullptr) return nullptr;
    return &copy_up(key, visible);
  }

  std::optional<NodeList> remove_key(const Key& key) {
    if (is_flat()) {
      Map& map = flat_map_checked();
      auto found = map.find(key);
      if (found == map.end()) return std::nullopt;
      IndexSlot slot = std::move(found->second);
      map.erase(found);
      return slot;
    }
    const NodeList* visible = get(key);
    if (visible == nullptr) return std::nullopt;
    NodeList removed = *visible;
    top_layer_mut().insert_or_assign(key, IndexSlot{});
    return removed;
  }

  // Calls visit(key, nodes) for every visible entry, each key once, newest layer first. A visitor that
  // answers a bool ends the walk by answering false, so a search over a large index stops at what it was
  // looking for. One layer is walked in place; several layers keep a set of the keys already met, so a
  // tombstone hides older lists.
  template <typename Visit>
  void for_each_entry(Visit&& visit) const {
    const auto go_on = [&visit](const Key& key, const NodeList& nodes) -> bool {
      if constexpr (std::is_same_v<std::invoke_result_t<Visit&, const Key&, const NodeList&>, bool>) {
        return visit(key, nodes);
      } else {
        visit(key, nodes);
        return true;
      }
    };
    if (layers_.empty()) return;
    if (layers_.size() == 1) {
      for (const auto& [key, slot] : *layers_[0]) {
        if (slot && !go_on(key, *slot)) return;
      }
      return;
    }
    hashing::FlatHashSet<const Key*, DerefHash, DerefEq> seen;
    for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) {
      for (const auto& [key, slot] : **layer) {
        if (!seen.insert(&key).second) continue;
        if (slot && !go_on(key, *slot)) return;
      }
    }
  }

  std::vector<std::pair<const Key*, const NodeList*>> entries() const {
    std::vector<std::pair<const Key*, const NodeList*>> out;
    for_each_entry([&](const Key& key, const NodeList& nodes) { out.emplace_back(&key, &nodes); });
    return out;
  }

  void flatten() {
    if (layers_.empty()) return;
    if (layers_.size() == 1) {
      if (layers_[0].use_count() != 1) layers_[0] = std::make_shared<Map>(*layers_[0]);
      return;
    }
    std::vector<LayerRef> taken = std::move(layers_);
    layers_.clear();
    Map base = take_or_copy(taken[0]);
    for (std::size_t i = 1; i < taken.size(); ++i) merge_into(base, taken[i]);
    drop_tombstones(base);
    layers_.push_back(std::make_shared<Map>(std::move(base)));
  }

  Map* flat_layer_mut() {
    flatten();
    if (layers_.empty()) return nullptr;
    if (layers_[0].use_count() != 1) error::raise_internal_fault("a flattened index owns its single level");
    return layers_[0].get();
  }

  void fold_owned_tail() {
    if (layers_.size() < 2) return;
    std::size_t p = 0;
    while (p < layers_.size() && layers_[p].use_count() != 1) ++p;
    if (p + 1 >= layers_.size()) return;
    std::vector<LayerRef> detached(std::make_move_iterator(layers_.begin() + static_cast<std::ptrdiff_t>(p)),
                                   std::make_move_iterator(layers_.end()));
    layers_.resize(p);
    if (detached[0].use_count() != 1) {
      error::raise_internal_fault("entered unreachable code: position proved sole ownership");
    }
    Map base = std::move(*detached[0]);
    for (std::size_t i = 1; i < detached.size(); ++i) merge_into(base, detached[i]);
    if (p == 0) drop_tombstones(base);
    layers_.push_back(std::make_shared<Map>(std::move(base)));
  }

  Map& top_layer_mut() {
    if (!layers_.empty() && layers_.back().use_count() == 1) return *layers_.back();
    if (layers_.size() >= kMaxLayers) {
      flatten();
      if (layers_.empty()) error::raise_internal_fault("just ensured a level");
    } else {
      layers_.push_back(std::make_shared<Map>());
    }
    if (layers_.back().use_count() != 1) error::raise_internal_fault("the tail is owned by construction");
    return *layers_.back();
  }

 private:
  struct DerefHash {
    typename Map::hasher hash{};
    std::size_t operator()(const Key* key) const { return hash(*key); }
  };
  struct DerefEq {
    bool operator()(const Key* a, const Key* b) const { return typename Map::key_equal{}(*a, *b); }
  };

  Map& flat_map_checked() {
    if (layers_[0].use_count() != 1) error::raise_internal_fault("is_flat proved sole ownership");
    return *layers_[0];
  }

  // The key's list in a layer this stack owns, copied up from `visible` when the top does not hold the key.
  NodeList& copy_up(const Key& key, const NodeList* visible) {
    if (!layers_.empty() && layers_.back().use_count() == 1) {
      auto found = layers_.back()->find(key);
      if (found != layers_.back()->end()) return slot_list(found->second);
    }
    IndexSlot copy = visible != nullptr ? IndexSlot(*visible) : IndexSlot(NodeList{});
    Map& top = top_layer_mut();
    return slot_list(top.try_emplace(key, std::move(copy)).first->second);
  }

  static Map take_or_copy(LayerRef& layer) {
    if (layer.use_count() == 1) return std::move(*layer);
    return *layer;
  }

  // Newer slots replace older ones; a solely held layer gives up its lists, a shared one is copied.
  static void merge_into(Map& base, LayerRef& layer) {
    if (layer.use_count() == 1) {
      for (auto& [key, slot] : *layer) base.insert_or_assign(key, std::move(slot));
    } else {
      for (const auto& [key, slot] : *layer) base.insert_or_assign(key, slot);
    }
  }

  static void drop_tombstones(Map& map) {
    for (auto it = map.begin(); it != map.end();) {
      if (!it->second) {
        map.erase(it++);
      } else {
        ++it;
      }
    }
  }

  std::vector<LayerRef> layers_;
};

}  // namespace tessel::graph::dir_graph
