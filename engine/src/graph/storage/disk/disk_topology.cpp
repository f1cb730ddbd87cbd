/*
 * Serves a graph as the sum of base arrays and in-memory overlays. A write leaves the base arrays
 * alone: new records go to the appended vectors and the overflow lists, changed node slots to a
 * map, removed edges to a set. A read merges the two: node and edge numbers below the base length
 * come from the arrays unless an overlay overrides them, higher ones from the appended vectors.
 * Adjacency reads walk a node's base range first and its overflow list second, asking endpoints
 * whether an edge still stands. The counters and the flags has_tombstones and csr_sorted_by_type
 * are kept by hand in the write methods, and the shorter read paths depend on them.
 */
#include "graph/storage/disk/disk_topology.hpp"

#include <algorithm>

#include "graph/storage/growth/storage_growth_meter.hpp"

namespace tessel::graph::storage::disk {

namespace {

// The heap a vector's block of `capacity` entries takes, as the allocator hands it out: its header and its
// rounding to 16 bytes, at least the smallest block. A new node's adjacency list of one entry costs four
// times its entry, which a count of entries alone would miss.
template <class T>
std::uint64_t vector_block_bytes(std::size_t capacity) noexcept {
  if (capacity == 0) return 0;
  // Adding 8 + 15 before the division rounds header and entries up to a multiple of 16. One
  // CsrEntry gives 31 / 16 * 16 = 16, lifted to 32; four give 55 / 16 * 16 = 48.
  return std::max<std::uint64_t>(32, (capacity * sizeof(T) + 8 + 15) / 16 * 16);
}

// The table of a flat map of `capacity` slots: the slots and a control byte each.
template <class Map>
std::uint64_t map_table_bytes(const Map& map) noexcept {
  return map.capacity() == 0 ? 0 : map.capacity() * (sizeof(typename Map::value_type) + 1);
}

// Appends `entry` to `node`'s adjacency list, answering the heap the list and its map grew by.
std::uint64_t append_adjacency(hashing::FlatHashMap<std::uint32_t, std::vector<CsrEntry>>& map, std::uint32_t node,
                               CsrEntry entry) {
  // The table is measured before map[node], which may insert the key and grow it. The list can
  // only be measured after, when a new one has capacity 0 and so counts in full.
  const std::uint64_t table_before = map_table_bytes(map);
  std::vector<CsrEntry>& list = map[node];
  const std::uint64_t list_before = vector_block_bytes<CsrEntry>(list.capacity());
  list.push_back(entry);
  const std::uint64_t grown = vector_block_bytes<CsrEntry>(list.capacity()) + map_table_bytes(map);
  const std::uint64_t before = list_before + table_before;
  return grown > before ? grown - before : 0;
}

}  // namespace

// An index past both parts gives a default slot, which is not live, so callers may probe without a
// bounds check. With a base of 10, node 12 is appended_nodes[2].
NodeSlot DiskTopology::node_slot(std::uint32_t node) const {
  const std::uint64_t base = node_slots.len();
  if (node >= base) {
    const std::uint64_t appended = node - base;
    return appended < appended_nodes.size() ? appended_nodes[appended] : NodeSlot{};
  }
  // The map overrides the array, so it is asked first; otherwise a removed or reused base node
  // would show its old slot.
  if (!changed_node_slots.empty()) {
    if (const auto found = changed_node_slots.find(node); found != changed_node_slots.end()) return found->second;
  }
  return node_slots.get(node);
}

// An edge counts as removed through the set, or through a stored record whose source is kNoIndex.
// The edge must be an existing slot, as the appended vector is indexed unchecked.
bool DiskTopology::edge_removed(std::uint32_t edge) const {
  if (!removed_edges.empty() && removed_edges.contains(edge)) return true;
  const std::uint64_t base = edge_endpoints.len();
  const auto stored = edge < base ? edge_endpoints.get(edge) : appended_edges[edge - base];
  return stored.source == kNoIndex;
}

EdgeEndpoints DiskTopology::endpoints(std::uint32_t edge) const {
  if (edge_removed(edge)) return EdgeEndpoints{kNoIndex, kNoIndex, 0};
  const std::uint64_t base = edge_endpoints.len();
  return edge < base ? edge_endpoints.get(edge) : appended_edges[edge - base];
}

// Empty and removed entries get the largest key, so in a range sorted by type they compare above
// every real type.
std::uint64_t DiskTopology::entry_connection_type(const MmapOrVec<CsrEntry>& edges, std::uint64_t position) const {
  const CsrEntry entry = edges.get(position);
  if (entry.edge == kNoIndex || entry.edge >= edge_slot_count()) return kNoConnectionType;
  const auto ends = endpoints(entry.edge);
  return ends.source == kNoIndex ? kNoConnectionType : ends.connection_type;
}

DiskTopology::BaseRange DiskTopology::base_range(std::uint32_t node, DiskDirection direction,
                                                 std::optional<std::uint64_t> connection_type) const {
  const auto& offsets = direction == DiskDirection::Outgoing ? out_offsets : in_offsets;
  const auto& edges = direction == DiskDirection::Outgoing ? out_edges : in_edges;
  BaseRange range;
  // Node n needs offsets n and n + 1. Widening first keeps the sum from wrapping to 0 at the
  // largest u32, and a node beyond the offsets, such as an appended one, gets an empty range.
  if (std::uint64_t{node} + 1 >= offsets.len()) return range;
  range.begin = offsets.get(node);
  range.end = offsets.get(node + 1);
  // Two binary searches find the first entry not below the type and the first above it. With types
  // 3, 5, 5, 9 at positions 10 to 13, a search for 5 stops at 11 and then 13, giving the half-open
  // range 11 to 13.
  if (connection_type && csr_sorted_by_type) {
    auto lower = range.begin, upper = range.end;
    while (lower < upper) {
      const auto middle = lower + (upper - lower) / 2;
      if (entry_connection_type(edges, middle) < *connection_type) lower = middle + 1; else upper = middle;
    }
    auto first = lower;
    upper = range.end;
    while (lower < upper) {
      const auto middle = lower + (upper - lower) / 2;
      if (entry_connection_type(edges, middle) <= *connection_type) lower = middle + 1; else upper = middle;
    }
    range.begin = first;
    range.end = lower;
    range.narrowed = true;
  }
  return range;
}

// The pointer refers to a list inside the map. remove_edge shrinks that list and erases it with
// its last entry, so neither the pointer nor a cursor holding it may be kept across a write.
const std::vector<CsrEntry>* DiskTopology::overflow_list(std::uint32_t node, DiskDirection direction) const {
  const auto& map = direction == DiskDirection::Outgoing ? overflow_out : overflow_in;
  if (map.empty()) return nullptr;
  const auto found = map.find(node);
  return found == map.end() ? nullptr : &found->second;
}

DiskEdgeCursor DiskTopology::edge_cursor(std::uint32_t node, DiskDirection direction,
                                         std::optional<std::uint64_t> connection_type) const {
  const auto range = base_range(node, direction, connection_type);
  DiskEdgeCursor cursor;
  cursor.node = node;
  cursor.direction = direction;
  cursor.connection_type = connection_type;
  // A narrowed range holds just the wanted type, so its entries need no type check. Overflow lists
  // are in order of insertion, and next_edge checks their types regardless.
  cursor.check_type = !range.narrowed;
  cursor.at = range.begin;
  cursor.end = range.end;
  cursor.overflow = overflow_list(node, direction);
  return cursor;
}

std::optional<DiskEdgeRef> DiskTopology::next_edge(DiskEdgeCursor& cursor) const {
  const auto& edges = cursor.direction == DiskDirection::Outgoing ? out_edges : in_edges;
  auto take = [&](const CsrEntry& entry, bool check_type) -> std::optional<DiskEdgeRef> {
    // The number is bounded before endpoints is called, which would otherwise index past the
    // appended edges.
    if (entry.edge == kNoIndex || entry.edge >= edge_slot_count()) return std::nullopt;
    const auto ends = endpoints(entry.edge);
    if (ends.source == kNoIndex) return std::nullopt;
    if (check_type && cursor.connection_type && ends.connection_type != *cursor.connection_type) return std::nullopt;
    if (cursor.direction == DiskDirection::Outgoing) return DiskEdgeRef{ends.connection_type, cursor.node, entry.peer, entry.edge};
    return DiskEdgeRef{ends.connection_type, entry.peer, cursor.node, entry.edge};
  };
  while (cursor.at < cursor.end) {
    // The position moves on before the entry is judged, so a skipped entry is not met again and
    // the next call resumes behind the edge returned.
    if (auto edge = take(edges.get(cursor.at++), cursor.check_type)) return edge;
  }
  while (cursor.overflow != nullptr && cursor.overflow_at < cursor.overflow->size()) {
    if (auto edge = take((*cursor.overflow)[cursor.overflow_at++], true)) return edge;
  }
  return std::nullopt;
}

std::vector<DiskEdgeRef> DiskTopology::edges_directed(std::uint32_t node, DiskDirection direction,
                                                      std::optional<std::uint64_t> connection_type) const {
  std::vector<DiskEdgeRef> out;
  DiskEdgeCursor cursor = edge_cursor(node, direction, connection_type);
  while (auto edge = next_edge(cursor)) out.push_back(*edge);
  return out;
}

std::vector<std::uint32_t> DiskTopology::peers_directed(std::uint32_t node, DiskDirection direction) const {
  std::vector<std::uint32_t> out;
  const auto& edges = direction == DiskDirection::Outgoing ? out_edges : in_edges;
  const auto range = base_range(node, direction, std::nullopt);
  for (auto at = range.begin; at < range.end; ++at) {
    const auto entry = edges.get(at);
    if (entry.edge != kNoIndex) out.push_back(entry.peer);
  }
  if (const auto* overflow = overflow_list(node, direction)) {
    for (const auto& entry : *overflow) {
      if (entry.edge != kNoIndex) out.push_back(entry.peer);
    }
  }
  return out;
}

// Outgoing peers come before incoming ones and nothing is deduplicated: parallel edges repeat a
// peer, and a self-loop added by add_edge lists the node twice.
std::vector<std::uint32_t> DiskTopology::neighbors(std::uint32_t node) const {
  auto out = peers_directed(node, DiskDirection::Outgoing);
  const auto incoming = peers_directed(node, DiskDirection::Incoming);
  out.insert(out.end(), incoming.begin(), incoming.end());
  return out;
}

std::uint64_t DiskTopology::count_incident_edges(std::uint32_t node, DiskDirection direction,
                                                 std::optional<std::uint64_t> connection_type,
                                                 std::optional<std::uint64_t> peer_node_type,
                                                 bool exclude_self_loops) const {
  const auto& edges = direction == DiskDirection::Outgoing ? out_edges : in_edges;
  const auto range = base_range(node, direction, connection_type);
  const auto* overflow = overflow_list(node, direction);
  auto counts = [&](const CsrEntry& entry, bool check_type) {
    if (entry.edge == kNoIndex) return false;
    // Looking up removal costs a set probe and a record read per entry, so it is done just when
    // something has been removed.
    if (has_tombstones && (entry.edge >= edge_slot_count() || edge_removed(entry.edge))) return false;
    if (exclude_self_loops && entry.peer == node) return false;
    if (check_type && connection_type && endpoints(entry.edge).connection_type != *connection_type) return false;
    if (peer_node_type) {
      if (entry.peer >= node_slot_count()) return false;
      const auto slot = node_slot(entry.peer);
      // remove_node clears the flags but leaves the type in the slot, so the type alone would also
      // match dead nodes.
      if (!slot.live() || slot.node_type != *peer_node_type) return false;
    }
    return true;
  };
  std::uint64_t count = 0;
  // The width of the range is the count when no condition needs an entry looked at; 11 to 13 gives
  // 2. An unnarrowed range with a type wanted has to be walked, as has the overflow list in either
  // case.
  if (!exclude_self_loops && !peer_node_type && !has_tombstones && (!connection_type || range.narrowed)) {
    count = range.end - range.begin;
  } else {
    for (auto at = range.begin; at < range.end; ++at) count += counts(edges.get(at), !range.narrowed);
  }
  if (overflow) {
    for (const auto& entry : *overflow) count += counts(entry, true);
  }
  return count;
}

std::vector<std::uint32_t> DiskTopology::node_indices() const {
  std::vector<std::uint32_t> out;
  const auto total = node_slot_count();
  // The counter is 64 bits wide so that it can reach a total beyond the u32 range and end the
  // loop.
  for (std::uint64_t node = 0; node < total; ++node) {
    if (node_slot(static_cast<std::uint32_t>(node)).live()) out.push_back(static_cast<std::uint32_t>(node));
  }
  return out;
}

std::vector<DiskEdgeRef> DiskTopology::edge_references() const {
  std::vector<DiskEdgeRef> out;
  const auto bound = std::min<std::uint64_t>(next_edge_idx, edge_slot_count());
  for (std::uint64_t edge = 0; edge < bound; ++edge) {
    const auto ends = endpoints(static_cast<std::uint32_t>(edge));
    if (ends.source != kNoIndex) {
      out.push_back({ends.connection_type, ends.source, ends.target, static_cast<std::uint32_t>(edge)});
    }
  }
  return out;
}

std::uint32_t DiskTopology::add_node(std::uint64_t node_type, std::uint32_t row) {
  const NodeSlot slot{node_type, row, NodeSlot::kLive};
  ++node_count;
  // The most recently freed slot is taken first.
  if (!free_node_slots.empty()) {
    // After nodes 4 and 7 are removed in that order, the next two additions get 7 and then 4.
    const auto node = free_node_slots.back();
    free_node_slots.pop_back();
    set_node_slot(node, slot);
    return node;
  }
  const auto node = static_cast<std::uint32_t>(node_slot_count());
  appended_nodes.push_back(slot);
  return node;
}

// The node must be an existing slot. A base node's change goes to the map, which node_slot reads
// ahead of the array.
void DiskTopology::set_node_slot(std::uint32_t node, NodeSlot slot) {
  if (node >= node_slots.len()) {
    appended_nodes[node - node_slots.len()] = slot;
  } else {
    changed_node_slots[node] = slot;
  }
}

void DiskTopology::set_node_row(std::uint32_t node, std::uint32_t row) {
  NodeSlot slot = node_slot(node);
  // Leaving early for an unchanged row keeps a needless entry out of changed_node_slots.
  if (!slot.live() || slot.row == row) return;
  slot.row = row;
  set_node_slot(node, slot);
}

bool DiskTopology::remove_node(std::uint32_t node) {
  if (node >= node_slot_count()) return false;
  auto slot = node_slot(node);
  // Refusing a dead slot keeps it from entering the free list twice, which would hand one index to
  // two nodes.
  if (!slot.live()) return false;
  for (const auto direction : {DiskDirection::Outgoing, DiskDirection::Incoming}) {
    // The loop runs over a copy, since remove_edge edits the overflow lists being read. Incoming
    // edges are collected after the outgoing ones are gone, so a self-loop is not met again.
    for (const auto& edge : edges_directed(node, direction)) remove_edge(edge.edge);
  }
  slot.flags = 0;
  set_node_slot(node, slot);
  free_node_slots.push_back(node);
  --node_count;
  has_tombstones = true;
  return true;
}

std::uint32_t DiskTopology::add_edge(std::uint32_t source, std::uint32_t target, std::uint64_t connection_type) {
  // Readers find the record at appended_edges[edge - base], so next_edge_idx must equal the base
  // length plus the appended count on entry.
  const auto edge = next_edge_idx++;
  // The overlays are the heap a write makes the process hold for each relationship beside its record; the
  // write's ceiling is charged what they grow by, blocks and tables as the allocator takes them.
  const std::uint64_t endpoints_before = vector_block_bytes<EdgeEndpoints>(appended_edges.capacity());
  appended_edges.push_back(EdgeEndpoints{source, target, connection_type});
  // A push that takes the capacity from 4 to 8 records grows the block from 80 to 144 bytes and
  // charges 64; one that fits the spare capacity charges 0. Capacity does not shrink on a push, so
  // the difference cannot wrap.
  std::uint64_t grown = vector_block_bytes<EdgeEndpoints>(appended_edges.capacity()) - endpoints_before;
  grown += append_adjacency(overflow_out, source, CsrEntry{target, edge});
  grown += append_adjacency(overflow_in, target, CsrEntry{source, edge});
  StorageGrowthMeter::note(grown);
  ++edge_count;
  return edge;
}

bool DiskTopology::remove_edge(std::uint32_t edge) {
  if (edge >= next_edge_idx || edge >= edge_slot_count() || edge_removed(edge)) return false;
  // The endpoints are read before the edge joins removed_edges; afterwards they would read as
  // kNoIndex and the overflow lists to clean could not be found.
  const auto ends = endpoints(edge);
  auto drop = [edge](hashing::FlatHashMap<std::uint32_t, std::vector<CsrEntry>>& map, std::uint32_t node) {
    const auto found = map.find(node);
    if (found == map.end()) return;
    std::erase_if(found->second, [edge](const CsrEntry& entry) { return entry.edge == edge; });
    if (found->second.empty()) map.erase(found);
  };
  drop(overflow_out, ends.source);
  drop(overflow_in, ends.target);
  // A base edge keeps its entries in the adjacency arrays; this set is what makes reads treat them
  // as removed.
  removed_edges.insert(edge);
  free_edge_slots.push_back(edge);
  --edge_count;
  has_tombstones = true;
  // The removed entry's key jumps to the largest value and breaks the order. With types 3, 5, 7,
  // 8, 9 and the 7 removed, a search for 9 would return the last three positions as narrowed,
  // letting type 8 through unchecked.
  csr_sorted_by_type = false;
  return true;
}

std::expected<void, mapped::IoError> DiskTopology::check_intact() const {
  // The list is built first, so all six arrays are checked, and the first failure in this order is
  // returned. The overlays take no part.
  for (auto check : {node_slots.check_intact(), out_offsets.check_intact(), out_edges.check_intact(),
                     in_offsets.check_intact(), in_edges.check_intact(), edge_endpoints.check_intact()}) {
    if (!check) return check;
  }
  return {};
}

}  // namespace tessel::graph::storage::disk
