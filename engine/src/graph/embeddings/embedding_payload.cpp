/*
 * Turns embedding stores and their HNSW indexes into bytes and back, as two separate payloads. The
 * stores have to be in place before the indexes are restored, because each saved index is looked
 * up by its store's key and checked against that store. Readers take fields in exactly the order
 * the writers put them, so a change to one side needs the same change on the other. Damaged input
 * comes back as an error text.
 */
#include "graph/embeddings/embedding_payload.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "codec/postcard/reader.hpp"
#include "codec/postcard/text_reads.hpp"
#include "codec/postcard/writer.hpp"

namespace tessel::graph::embeddings {
namespace {

using codec::postcard::Reader;
using codec::postcard::Writer;

// The length prefix counts bytes, not floats: three floats give 12. Each value goes out low byte
// first whatever the host's byte order, so 1.0f, with the bits 0x3F800000, becomes 00 00 80 3F.
void write_floats(Writer& w, std::span<const float> values) {
  w.write_len(values.size() * sizeof(float));
  for (float v : values) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) w.write_u8(static_cast<std::uint8_t>(bits >> shift));
  }
}

// The flag keeps an absent text apart from a present but empty one.
void write_optional_text(Writer& w, const std::optional<std::string>& text) {
  w.write_bool(text.has_value());
  if (text) w.write_str(*text);
}

// Copies a hash map into a list ordered by key, so that equal content gives equal bytes whatever
// order the map iterates in.
template <typename Map>
std::vector<std::pair<std::uint64_t, std::uint64_t>> sorted_pairs(const Map& map) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs(map.begin(), map.end());
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

void write_pairs(Writer& w, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs) {
  w.write_len(pairs.size());
  for (const auto& [a, b] : pairs) {
    w.write_varint(a);
    w.write_varint(b);
  }
}


std::expected<std::vector<float>, std::string> read_floats(Reader& r) {
  POSTCARD_TEXT_READ(bytes, r.read_bytes());
  // The prefix is a byte count, so 8 gives two floats and 10 is refused.
  if (bytes.size() % sizeof(float) != 0) return std::unexpected("vector data is not a whole number of floats");
  std::vector<float> values(bytes.size() / sizeof(float));
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint32_t bits = 0;
    // Undoes the low-byte-first order of write_floats. The bits are taken over unchanged, so NaN
    // and infinity are not refused at this point.
    for (int b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(bytes[i * 4 + b]) << (8 * b);
    values[i] = std::bit_cast<float>(bits);
  }
  return values;
}

std::expected<std::optional<std::string>, std::string> read_optional_text(Reader& r) {
  POSTCARD_TEXT_READ(present, r.read_bool());
  if (!present) return std::optional<std::string>();
  POSTCARD_TEXT_READ(text, r.read_str());
  return std::optional<std::string>(std::string(text));
}

std::expected<std::vector<std::pair<std::uint64_t, std::uint64_t>>, std::string> read_pairs(Reader& r) {
  // A pair is two varints of at least one byte each, so the count is held against two bytes per
  // pair before anything is reserved: with 8 bytes left, at most 4 pairs can follow.
  POSTCARD_TEXT_READ(count, r.read_len(2));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  pairs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    POSTCARD_TEXT_READ(a, r.read_varint64());
    POSTCARD_TEXT_READ(b, r.read_varint64());
    pairs.push_back({a, b});
  }
  return pairs;
}

// Reads a counted list of slot numbers without judging their range; check_saved_index does that
// once the node count is known.
std::expected<std::vector<std::uint32_t>, std::string> read_slots(Reader& r) {
  POSTCARD_TEXT_READ(count, r.read_len(1));
  std::vector<std::uint32_t> slots;
  slots.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    POSTCARD_TEXT_READ(slot, r.read_varint32());
    slots.push_back(slot);
  }
  return slots;
}

// Reads one store in the field order of encode_store_payload. The link between ids and slots is
// saved twice, as pairs and as a slot list, and the two are compared here.
std::expected<DecodedStore, std::string> read_store(Reader& r) {
  DecodedStore d;
  POSTCARD_TEXT_READ(type, r.read_str());
  POSTCARD_TEXT_READ(name, r.read_str());
  d.type = std::string(type);
  d.name = std::string(name);
  POSTCARD_TEXT_READ(dimension, r.read_varint64());
  d.dimension = dimension;
  POSTCARD_TEXT_READ(data, read_floats(r));
  d.data = std::move(data);
  POSTCARD_TEXT_READ(id_pairs, read_pairs(r));
  POSTCARD_TEXT_READ(slot_count, r.read_len(1));
  d.slot_ids.reserve(slot_count);
  for (std::size_t i = 0; i < slot_count; ++i) {
    POSTCARD_TEXT_READ(id, r.read_varint64());
    d.slot_ids.push_back(id);
  }
  if (id_pairs.size() != d.slot_ids.size()) return std::unexpected("embedding node/slot maps have different cardinalities");
  // The range test has to come before the slot list is indexed. With the slot list [7, 3] the
  // pairs (3, 1) and (7, 0) agree, while (3, 0) is refused because slot 0 holds 7.
  for (const auto& [id, slot] : id_pairs) {
    if (slot >= d.slot_ids.size() || d.slot_ids[slot] != id) return std::unexpected("embedding node/slot maps are not a bijection");
  }
  POSTCARD_TEXT_READ(metric, read_optional_text(r));
  POSTCARD_TEXT_READ(model, read_optional_text(r));
  d.metric = std::move(metric);
  d.model = std::move(model);
  POSTCARD_TEXT_READ(hashes, read_pairs(r));
  d.text_hashes = std::move(hashes);
  return d;
}

std::string store_label(const StoreKey& key) { return "store '" + key.first + "." + key.second + "'"; }

// Checks a saved index against its store and its own invariants before it may be installed.
std::optional<std::string> check_saved_index(const HnswTopology& t, const EmbeddingStore& store,
                                             const TrackerSnapshot& tracker) {
  // The parameters are checked first because m serves as the bound on neighbour lists further
  // down.
  if (auto bad = HnswIndex::check_params(t.params)) return bad;
  if (t.metric == VectorMetric::Poincare) return "a poincare store has no index";
  if (t.dimension != store.dimension()) return "index dimension differs from the store's";
  // An index may cover fewer slots than the store has: 8 nodes against 10 slots is valid, and the
  // last two wait for a refresh. Matching the node count with levels and layers keeps the indexing
  // below in range.
  if (t.node_count > store.slot_count() || t.node_count != t.levels.size() || t.node_count != t.layers.size() ||
      t.level_draws != t.node_count) {
    return "index topology cardinalities are inconsistent";
  }
  // The entry point must be a known node on the highest level. Without one the index has to be
  // empty, with a maximum level of 0.
  if (t.entry_point ? (*t.entry_point >= t.node_count || t.levels[*t.entry_point] != t.max_level)
                    : (t.node_count != 0 || t.max_level != 0)) {
    return "index entry point is inconsistent";
  }
  for (std::uint32_t s = 0; s < t.node_count; ++s) {
    // A node on level 2 has three lists, for layers 0, 1 and 2.
    if (t.layers[s].size() != static_cast<std::size_t>(t.levels[s]) + 1) return "index layer count differs from its level";
    for (std::size_t layer = 0; layer < t.layers[s].size(); ++layer) {
      const auto& list = t.layers[s][layer];
      // Layer 0 may hold twice as many links as the layers above it: with m at 16, up to 32 there
      // and 16 higher up.
      if (list.size() > (layer == 0 ? 2 * t.params.m : t.params.m)) return "index neighbour list exceeds its bound";
      for (std::uint32_t n : list) {
        if (n >= t.node_count || n == s) return "index neighbour list names an unknown slot";
      }
    }
  }
  // The tracker must cover exactly the indexed nodes, since a refresh inserts new slots starting
  // from the covered count.
  if (tracker.covered > store.slot_count() || tracker.covered != t.node_count) return "index tracker covers other slots";
  for (std::uint32_t d : tracker.dirty) {
    if (d >= tracker.covered) return "index tracker marks an uncovered slot";
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> encode_store_payload(const StoreMap& stores) {
  std::vector<std::uint8_t> out;
  Writer w(out);
  w.write_len(stores.size());
  for (const auto& [key, store] : stores) {
    w.write_str(key.first);
    w.write_str(key.second);
    w.write_varint(store.dimension());
    write_floats(w, store.data());
    // Pairs are built from the slot list and then sorted by id: the slot ids [7, 3] become (3, 1),
    // (7, 0).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> id_pairs;
    for (std::size_t s = 0; s < store.slot_count(); ++s) id_pairs.push_back({store.slot_ids()[s], s});
    std::sort(id_pairs.begin(), id_pairs.end());
    write_pairs(w, id_pairs);
    w.write_len(store.slot_count());
    for (std::uint64_t id : store.slot_ids()) w.write_varint(id);
    write_optional_text(w, store.metric());
    write_optional_text(w, store.model());
    write_pairs(w, sorted_pairs(store.source_hashes()));
  }
  return out;
}

std::expected<std::vector<DecodedStore>, std::string> decode_store_payload(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  // Even a store with all fields empty takes nine bytes, so eight per store is a lower bound that
  // turns away no valid count.
  POSTCARD_TEXT_READ(count, r.read_len(8));
  std::vector<DecodedStore> stores;
  stores.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    POSTCARD_TEXT_READ(store, read_store(r));
    // Comparing with the previous store is enough to prove the whole order, and because the test
    // is strict it also refuses a repeated key.
    if (!stores.empty() && !StoreKeyLess{}(StoreKey{stores.back().type, stores.back().name}, StoreKey{store.type, store.name})) {
      return std::unexpected("stores are not in ascending key order");
    }
    stores.push_back(std::move(store));
  }
  if (!r.at_end()) return std::unexpected("trailing bytes after the last store");
  return stores;
}

std::vector<std::uint8_t> encode_index_payload(const StoreMap& stores) {
  std::vector<std::uint8_t> out;
  Writer w(out);
  // The count stands before the entries, so it needs a pass of its own. No store may gain or lose
  // its index between the two passes, or the count would not match what follows.
  std::size_t indexed = 0;
  for (const auto& [key, store] : stores) indexed += store.has_index() ? 1 : 0;
  w.write_len(indexed);
  for (const auto& [key, store] : stores) {
    const auto topology = store.index_topology();
    if (!topology) continue;
    const HnswTopology& t = *topology;
    w.write_str(key.first);
    w.write_str(key.second);
    w.write_u8(static_cast<std::uint8_t>(t.metric));
    w.write_varint(t.params.m);
    w.write_varint(t.params.ef_construction);
    w.write_varint(t.params.ef_search);
    w.write_varint(t.dimension);
    w.write_varint(t.node_count);
    w.write_varint(t.max_level);
    w.write_varint(t.seed);
    w.write_varint(t.level_draws);
    w.write_bool(t.entry_point.has_value());
    if (t.entry_point) w.write_varint(*t.entry_point);
    w.write_len(t.levels.size());
    for (std::size_t s = 0; s < t.levels.size(); ++s) {
      // The number of layer lists is not written; the reader derives it as level + 1.
      w.write_u8(t.levels[s]);
      for (const auto& list : t.layers[s]) {
        w.write_len(list.size());
        for (std::uint32_t n : list) w.write_varint(n);
      }
    }
    const TrackerSnapshot tracker = store.tracker().snapshot();
    w.write_varint(tracker.auto_refresh_limit);
    w.write_varint(tracker.covered);
    w.write_len(tracker.dirty.size());
    for (std::uint32_t d : tracker.dirty) w.write_varint(d);
  }
  return out;
}

std::expected<void, std::string> restore_index_payload(std::span<const std::uint8_t> bytes, StoreMap& stores) {
  Reader r(bytes);
  // Sixteen is the size of the smallest entry: sixteen fields of one byte each, with empty texts,
  // no entry point and no nodes.
  POSTCARD_TEXT_READ(count, r.read_len(16));
  // Indexes wait here until the whole payload has passed, so a bad second index leaves the first
  // store untouched. The store pointers stay valid because the map is not altered meanwhile.
  std::vector<std::tuple<EmbeddingStore*, HnswTopology, TrackerSnapshot>> restored;
  for (std::size_t i = 0; i < count; ++i) {
    POSTCARD_TEXT_READ(type, r.read_str());
    POSTCARD_TEXT_READ(name, r.read_str());
    const StoreKey key{std::string(type), std::string(name)};
    const auto found = stores.find(key);
    if (found == stores.end()) return std::unexpected("index of " + store_label(key) + " names no store");
    HnswTopology t;
    POSTCARD_TEXT_READ(metric, r.read_u8());
    // Tested before the cast, so that t.metric holds a known value. Poincare gets through here and
    // is refused by check_saved_index.
    if (metric > static_cast<std::uint8_t>(VectorMetric::Poincare)) {
      return std::unexpected("index of " + store_label(key) + " has unknown metric " + std::to_string(metric));
    }
    t.metric = static_cast<VectorMetric>(metric);
    POSTCARD_TEXT_READ(m, r.read_varint64());
    POSTCARD_TEXT_READ(ef_construction, r.read_varint64());
    POSTCARD_TEXT_READ(ef_search, r.read_varint64());
    POSTCARD_TEXT_READ(dimension, r.read_varint64());
    POSTCARD_TEXT_READ(node_count, r.read_varint64());
    POSTCARD_TEXT_READ(max_level, r.read_varint64());
    POSTCARD_TEXT_READ(seed, r.read_varint64());
    POSTCARD_TEXT_READ(level_draws, r.read_varint64());
    t.params = HnswParams{m, ef_construction, ef_search};
    t.dimension = dimension;
    t.node_count = node_count;
    t.max_level = max_level;
    t.seed = seed;
    t.level_draws = level_draws;
    POSTCARD_TEXT_READ(has_entry, r.read_bool());
    if (has_entry) {
      POSTCARD_TEXT_READ(entry, r.read_varint32());
      t.entry_point = entry;
    }
    // A node takes at least two bytes: its level and the count of its layer 0 list.
    POSTCARD_TEXT_READ(slots, r.read_len(2));
    t.levels.reserve(slots);
    t.layers.reserve(slots);
    for (std::size_t s = 0; s < slots; ++s) {
      POSTCARD_TEXT_READ(level, r.read_u8());
      t.levels.push_back(level);
      auto& lists = t.layers.emplace_back();
      // The counter is wider than the level byte, so the loop ends even for level 255.
      for (std::size_t layer = 0; layer <= level; ++layer) {
        POSTCARD_TEXT_READ(list, read_slots(r));
        lists.push_back(std::move(list));
      }
    }
    TrackerSnapshot tracker;
    POSTCARD_TEXT_READ(limit, r.read_varint64());
    POSTCARD_TEXT_READ(covered, r.read_varint32());
    POSTCARD_TEXT_READ(dirty, read_slots(r));
    tracker.auto_refresh_limit = limit;
    tracker.covered = covered;
    tracker.dirty = std::move(dirty);
    if (auto bad = check_saved_index(t, found->second, tracker)) {
      return std::unexpected("index of " + store_label(key) + " is invalid: " + *bad);
    }
    restored.emplace_back(&found->second, std::move(t), std::move(tracker));
  }
  if (!r.at_end()) return std::unexpected("trailing bytes after the last index");
  for (auto& [store, topology, tracker] : restored) {
    // install_index would not do here: it marks all slots as covered and would lose the changes
    // still pending when the index was saved.
    store->restore_index(HnswIndex::from_topology(std::move(topology)), SlotChangeTracker::from_snapshot(tracker));
  }
  return {};
}

}  // namespace tessel::graph::embeddings
