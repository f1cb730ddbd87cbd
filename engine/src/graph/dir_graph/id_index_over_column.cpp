#include <utility>

#include "graph/dir_graph/id_index.hpp"

namespace tessel::graph::dir_graph {

using datatypes::Value;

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
  for (const std::uint32_t position : built.left) {
    std::optional<Value> id = read(members[position]);
    if (!id) continue;
    ++entered;
    // A member of the layer holding a text of the base would have to be ordered against the base's member
    // of it: no road writes such a node beside column-held ids, and the index is then built without a base.
    if (index.base_->find_value(*id)) return of_members(members, threads, read, entered);
    // Of the layer's members sharing an id (in any form of its number) the first one keeps it.
    if (!index.find(*id)) index.insert(std::move(*id), members[position]);
  }
  return index;
}

}  // namespace tessel::graph::dir_graph
