#include <utility>

#include "graph/dir_graph/id_index.hpp"
#include "hashing/flat_hash.hpp"

namespace tessel::graph::dir_graph {

using datatypes::Value;
using datatypes::ValueKind;

IdIndex IdIndex::of_members_over_column(storage::column_store::IdColumnSnapshot column,
                                        std::span<const std::uint32_t> members, unsigned threads,
                                        const TextIdBase::RowOf& row_of,
                                        const std::function<std::optional<Value>(std::uint32_t)>& read,
                                        std::uint64_t& entered, TextIdBase::Hash hash) {
  TextIdBase::Built built = TextIdBase::build(std::move(column), members, threads, row_of, hash);
  // The layer's members are entered one by one: worth it only while they are the fewer.
  if (built.base->size() == 0 || built.left.size() > members.size() / 2) {
    return of_members(members, threads, read, entered);
  }
  entered = built.entered;
  IdIndex index = over_base(std::move(built.base));
  // The member order of the base's nodes, asked for only when a member of the layer holds a text of the
  // base: the earlier of the two keeps it.
  hashing::FlatHashMap<NodeIndex, std::uint32_t> position_of;
  const auto base_member_is_later = [&](NodeIndex base_node, std::uint32_t position) {
    if (position_of.empty()) {
      for (std::uint32_t i = 0; i < members.size(); ++i) position_of.emplace(members[i], i);
    }
    return position_of.at(base_node) > position;
  };
  for (const std::uint32_t position : built.left) {
    std::optional<Value> id = read(members[position]);
    if (!id) continue;
    ++entered;
    const auto held = index.find(*id);
    if (!held) {
      index.insert(std::move(*id), members[position]);
    } else if (!index.layer_find(*id) && id->is(ValueKind::String) && base_member_is_later(*held, position)) {
      // The layer decides over the base: its entry makes this member the text's node.
      index.insert(std::move(*id), members[position]);
    }
  }
  return index;
}

}  // namespace tessel::graph::dir_graph
