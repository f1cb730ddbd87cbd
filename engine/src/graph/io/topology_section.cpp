#include "graph/io/topology_section.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "codec/postcard/reader.hpp"
#include "codec/postcard/writer.hpp"
#include "datatypes/value_binary.hpp"
#include "graph/io/parallel_sections.hpp"
#include "graph/storage/fork_fold.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/page_prefault.hpp"
#include "graph/storage/stable_graph_bulk_fill.hpp"

namespace tessel::graph::io {
namespace {

using codec::postcard::DecodeError;
using codec::postcard::DecodeErrorKind;
using codec::postcard::Reader;
using codec::postcard::Writer;
using datatypes::Value;
using storage::EdgeRecord;
using storage::InternedKey;
using storage::NodeRecord;
using storage::StableGraph;

constexpr std::uint64_t kSlotLimit = 4'294'967'295ULL;
// Threads that fault in slot pages while the decode fills them; the kernel zeroes pages faster than one
// thread decodes records into them.
constexpr unsigned kPrefaultThreads = 2;

// Names of the keys a chunk writes. A topology repeats a handful of type and property names millions of
// times: the last few keys met are kept with their names, so a repeat costs a comparison instead of a
// lookup in the interner's table.
class KeyNames {
 public:
  explicit KeyNames(const storage::StringInterner& names) : names_(names) {}

  void write(InternedKey key, Writer& out) {
    for (const auto& [known, name] : recent_) {
      if (known == key && !name.empty()) {
        out.write_str(name);
        return;
      }
    }
    const std::string_view name = names_.resolve(key);
    // An empty name is never cached: the empty entries of the table would otherwise match it.
    if (!name.empty()) recent_[next_++ % recent_.size()] = {key, name};
    out.write_str(name);
  }

 private:
  const storage::StringInterner& names_;
  std::array<std::pair<InternedKey, std::string_view>, 4> recent_{};
  std::size_t next_ = 0;
};

// The live node records of the slots in [begin, end) in slot order, and the indexes of the vacant ones.
void write_node_chunk(const StableGraph& g, KeyNames& names, std::size_t begin, std::size_t end, Writer& records,
                      Writer& holes) {
  for (std::size_t n = begin; n < end; ++n) {
    const NodeRecord* record = g.node(static_cast<storage::NodeIndex>(n));
    if (record == nullptr) {
      holes.write_varint(n);
      continue;
    }
    datatypes::encode_value_binary(record->id, records);
    datatypes::encode_value_binary(record->title, records);
    names.write(record->node_type, records);
    // Node properties travel in the column sections.
    records.write_varint(0);
  }
}

// The edge slots in [begin, end), vacant ones included.
void write_edge_chunk(const StableGraph& g, KeyNames& names, std::size_t begin, std::size_t end, Writer& out) {
  std::vector<const EdgeRecord::Property*> sorted;
  for (std::size_t e = begin; e < end; ++e) {
    const EdgeRecord* record = g.edge(static_cast<storage::EdgeIndex>(e));
    if (record == nullptr) {
      out.write_u8(0);
      continue;
    }
    out.write_u8(1);
    out.write_varint(g.edge_source(static_cast<storage::EdgeIndex>(e)));
    out.write_varint(g.edge_target(static_cast<storage::EdgeIndex>(e)));
    names.write(record->connection_type, out);
    if (record->properties.empty()) {
      out.write_varint(0);
      continue;
    }
    // Ordered by the 64-bit key, one entry per key; of a repeated key the later entry is the one kept.
    sorted.clear();
    for (const auto& property : record->properties) sorted.push_back(&property);
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first.value < b->first.value; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      if (i + 1 < sorted.size() && sorted[i + 1]->first == sorted[i]->first) continue;
      sorted[kept++] = sorted[i];
    }
    out.write_varint(kept);
    for (std::size_t i = 0; i < kept; ++i) {
      names.write(sorted[i]->first, out);
      datatypes::encode_value_binary(sorted[i]->second, out);
    }
  }
}

// The payload is cut into runs of slots that are written side by side and then laid end to end. Every
// field of a slot depends on that slot alone, so the joined runs are the bytes one pass over all slots
// writes, wherever the cuts fall and however many threads there are.
PayloadPieces write_slots(const StableGraph& g, const storage::StringInterner& names, const TopologyEncodeOptions& options) {
  std::size_t node_bound = g.node_slot_count();
  while (node_bound > 0 && !g.node_live(static_cast<storage::NodeIndex>(node_bound - 1))) --node_bound;
  std::size_t edge_bound = g.edge_slot_count();
  while (edge_bound > 0 && !g.edge_live(static_cast<storage::EdgeIndex>(edge_bound - 1))) --edge_bound;

  const std::size_t run = std::max<std::size_t>(options.slots_per_run, 1);
  const std::size_t node_runs = (node_bound + run - 1) / run;
  const std::size_t edge_runs = (edge_bound + run - 1) / run;
  // Per node run its records and its holes; per edge run its slots.
  std::vector<std::vector<std::uint8_t>> node_records(node_runs);
  std::vector<std::vector<std::uint8_t>> node_holes(node_runs);
  std::vector<std::vector<std::uint8_t>> edge_slots(edge_runs);
  for_each_section_parallel(node_runs + edge_runs, options.threads, [&](std::size_t i) {
    KeyNames keys(names);
    if (i < node_runs) {
      const std::size_t begin = i * run;
      const std::size_t end = std::min(node_bound, begin + run);
      // Room that is never written is never touched; a run outgrowing its room is copied as it doubles.
      node_records[i].reserve((end - begin) * 48);
      Writer records(node_records[i]);
      Writer holes(node_holes[i]);
      write_node_chunk(g, keys, begin, end, records, holes);
      return;
    }
    const std::size_t begin = (i - node_runs) * run;
    const std::size_t end = std::min(edge_bound, begin + run);
    edge_slots[i - node_runs].reserve((end - begin) * 32);
    Writer out(edge_slots[i - node_runs]);
    write_edge_chunk(g, keys, begin, end, out);
  });

  PayloadPieces payload;
  payload.runs.reserve(3 + 2 * node_runs + edge_runs);
  Writer(payload.runs.emplace_back()).write_varint(g.node_count());
  for (auto& records : node_records) payload.runs.push_back(std::move(records));
  Writer(payload.runs.emplace_back()).write_varint(node_bound - g.node_count());
  for (auto& holes : node_holes) payload.runs.push_back(std::move(holes));
  Writer edges_head(payload.runs.emplace_back());
  edges_head.write_varint(1);  // directed
  edges_head.write_varint(edge_bound);
  for (auto& slots : edge_slots) payload.runs.push_back(std::move(slots));
  return payload;
}

DecodeError custom(std::string message) { return DecodeError{DecodeErrorKind::Custom, std::move(message)}; }

#define TRY(name, expression)                                                                    \
  auto name##_read = (expression);                                                               \
  if (!name##_read) return std::unexpected(deserialization_error(decode_failure(name##_read.error()))); \
  auto name = std::move(*name##_read)

// Names read back into keys. A topology repeats a handful of type and property names millions of times, so
// the last few names seen are kept with their keys and a repeat costs a comparison instead of a hash and an
// interner lookup.
class KeyReader {
 public:
  explicit KeyReader(storage::StringInterner& names) : names_(names) {}

  std::expected<InternedKey, DecodeError> read(Reader& in) {
    // A name equal to one seen before was valid UTF-8 then: only a new name is read as text and checked.
    const Reader start = in;
    auto raw = in.read_bytes();
    if (!raw) return std::unexpected(raw.error());
    const std::string_view bytes(reinterpret_cast<const char*>(raw->data()), raw->size());
    for (std::size_t i = 0; i < std::min(next_, recent_.size()); ++i) {
      if (recent_[i].first == bytes) return recent_[i].second;
    }
    in = start;
    auto name = in.read_str();
    if (!name) return std::unexpected(name.error());
    const InternedKey key = InternedKey::from_name(*name);
    // Two names with one key cannot both be told apart later: the file is refused.
    if (!names_.try_intern(key, *name)) return std::unexpected(custom("interned key collision"));
    recent_[next_++ % recent_.size()] = {std::string(*name), key};
    return key;
  }

  // The key of the name whose length byte is at `at`, when it is one seen before; `at` then moves past it.
  // Anything else (a new name, a length of two bytes or more, a name cut off) is left to `read`.
  std::optional<InternedKey> recent_at(const std::uint8_t* bytes, std::size_t size, std::size_t& at) {
    if (at >= size || bytes[at] >= 0x80) return std::nullopt;
    const std::size_t length = bytes[at];
    if (length > size - at - 1) return std::nullopt;
    const std::string_view name(reinterpret_cast<const char*>(bytes + at + 1), length);
    const std::size_t known = std::min(next_, recent_.size());
    // The name met last is tried first: a run of edges often has one type.
    for (std::size_t n = 0; n < known; ++n) {
      const std::size_t i = (last_hit_ + n) % known;
      if (recent_[i].first.size() == length && same_bytes(recent_[i].first.data(), name.data(), length)) {
        last_hit_ = i;
        at += 1 + length;
        return recent_[i].second;
      }
    }
    return std::nullopt;
  }

 private:
  storage::StringInterner& names_;
  std::array<std::pair<std::string, InternedKey>, 16> recent_{};
  std::size_t next_ = 0;
  std::size_t last_hit_ = 0;

  static bool same_bytes(const char* a, const char* b, std::size_t length) noexcept {
    if (length > 16) return std::memcmp(a, b, length) == 0;
    for (std::size_t i = 0; i < length; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
};

// A varint of at most five bytes at `at`, by the rules of the checked reader; false (and `at` unmoved)
// where that reader would stop with an error.
inline bool varint32_at(const std::uint8_t* bytes, std::size_t size, std::size_t& at, std::uint32_t& value) {
  std::uint32_t result = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    if (at + i >= size) return false;
    const std::uint8_t byte = bytes[at + i];
    if (i == 4 && byte > 15) return false;
    result |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      at += i + 1;
      value = result;
      return true;
    }
  }
  return false;
}

// Reads a property list into `properties` (emptied first).
std::expected<void, DecodeError> read_properties_into(Reader& in, KeyReader& keys,
                                                      std::vector<EdgeRecord::Property>& properties) {
  properties.clear();
  auto count = in.read_len(2);
  if (!count) return std::unexpected(count.error());
  if (*count == 0) return {};
  properties.reserve(std::min<std::size_t>(*count, 26'214));
  // Positions by key, kept once a list is long enough that a linear search for repeats would turn a long
  // hostile list into quadratic work.
  absl::flat_hash_map<std::uint64_t, std::size_t> positions;
  for (std::size_t i = 0; i < *count; ++i) {
    auto key = keys.read(in);
    if (!key) return std::unexpected(key.error());
    auto value = datatypes::decode_value_binary(in);
    if (!value) return std::unexpected(value.error());
    // A later entry of the same key replaces the earlier.
    std::optional<std::size_t> same;
    if (properties.size() < 16) {
      for (std::size_t p = 0; p < properties.size(); ++p) {
        if (properties[p].first == *key) same = p;
      }
    } else {
      if (positions.empty()) {
        for (std::size_t p = 0; p < properties.size(); ++p) positions.emplace(properties[p].first.value, p);
      }
      if (auto found = positions.find(key->value); found != positions.end()) same = found->second;
    }
    if (same) {
      properties[*same].second = std::move(*value);
    } else {
      if (!positions.empty()) positions.emplace(key->value, properties.size());
      properties.emplace_back(*key, std::move(*value));
    }
  }
  return {};
}


}  // namespace

std::expected<PayloadPieces, codec::CodecError> encode_topology_payload(const dir_graph::DirGraph& graph,
                                                                   const TopologyEncodeOptions& options) {
  const storage::GraphBackend& backend = graph.backend;
  std::shared_ptr<storage::MemoryGraph> flattened;
  const storage::MemoryGraph* memory = backend.memory_graph();
  if (memory == nullptr && backend.fork() != nullptr) {
    auto copy = storage::fork_flattened_copy(*backend.fork());
    if (!copy) return std::unexpected(encode_failure("Serde Serialization Error"));
    flattened = std::move(*copy);
    memory = flattened.get();
  }
  // A disk-mode graph is a directory saved by the disk save; it never becomes a topology section.
  if (memory == nullptr) return std::unexpected(encode_failure("Serde Serialization Error"));
  PayloadPieces payload = write_slots(memory->graph, graph.interner, options);
  if (payload.size() > kPayloadLengthLimit) {
    return std::unexpected(codec::CodecError{codec::codec_failure::SizeLimit{payload.size(), kPayloadLengthLimit}});
  }
  return payload;
}

std::expected<StableGraph, IoError> decode_topology_payload(std::span<const std::uint8_t> payload, std::uint64_t reserved,
                                                            storage::StringInterner& names) {
  if (auto limits = payload_limits_error(payload.size(), reserved)) return std::unexpected(envelope_error(*limits));
  Reader in(payload);
  const auto fail = [](std::string why) { return std::unexpected(deserialization_error(decode_failure(custom(std::move(why))))); };

  KeyReader keys(names);
  std::vector<EdgeRecord::Property> scratch;
  // id, title, type name and property count take at least a byte each.
  TRY(live_count, in.read_len(4));
  // The live node records come before the list of holes that says which slots they take. Each is decoded
  // once, straight into the next slot; a file with holes then has its slots moved apart once they are known.
  if (live_count >= kSlotLimit) return fail("node slot count overflows");
  StableGraph graph;
  storage::StableGraphBulkFill fill(graph);
  // Declared after the graph, so that their threads have stopped before its slots are freed.
  std::optional<storage::PagePrefault> node_pages;
  std::optional<storage::PagePrefault> edge_pages;
  // The slots are allocated up front and their pages faulted in beside the decode. What a count claims is
  // taken on trust only as far as the bytes left could hold such records at a usual size; beyond that the
  // slots grow as records arrive.
  node_pages.emplace(fill.reserve_nodes(std::min<std::size_t>(live_count, (payload.size() - in.position()) / 16)),
                     kPrefaultThreads);
  for (std::size_t i = 0; i < live_count; ++i) {
    TRY(id, datatypes::decode_value_binary(in));
    TRY(title, datatypes::decode_value_binary(in));
    TRY(type, keys.read(in));
    NodeRecord record{std::move(id), std::move(title), type, {}};
    if (auto filled = read_properties_into(in, keys, scratch); !filled) {
      return std::unexpected(deserialization_error(decode_failure(filled.error())));
    }
    if (!scratch.empty()) {
      storage::PropertyMap& map = std::get<storage::PropertyMap>(record.properties);
      for (auto& [key, value] : scratch) map.insert_or_assign(key, std::move(value));
    }
    fill.push_node(std::move(record));
  }
  TRY(hole_count, in.read_len(1));
  std::vector<std::uint32_t> holes;
  holes.reserve(std::min<std::size_t>(hole_count, 262'144));
  for (std::size_t i = 0; i < hole_count; ++i) {
    TRY(hole, in.read_varint32());
    if (!holes.empty() && hole <= holes.back()) return fail("hole indexes are not strictly ascending");
    holes.push_back(hole);
  }
  const std::uint64_t total = std::uint64_t{live_count} + hole_count;
  if (total >= kSlotLimit) return fail("node slot count overflows");
  if (!holes.empty() && holes.back() >= total) return fail("hole index beyond the node slots");
  TRY(direction, in.read_varint64());
  if (direction != 1) return fail("undirected topology");
  // The payload's own checks (endpoints in range and live, holes ascending and in range) are the ones a
  // bulk fill needs.
  fill.spread_nodes_around(holes);

  TRY(edge_bound, in.read_len(1));
  if (edge_bound >= kSlotLimit) return fail("edge slot count overflows");
  // The usual edge slot (a known type name, no cut-off varint) is read straight from the bytes. Anything
  // else is read again from the slot's first byte by the checked reader, which gives the result, or the
  // error, a reader going field by field gives.
  const std::uint8_t* const bytes = payload.data();
  const std::size_t size = payload.size();
  std::size_t pos = in.position();
  edge_pages.emplace(fill.reserve_edges(std::min<std::size_t>(edge_bound, (size - pos) / 8)), kPrefaultThreads);
  for (std::size_t e = 0; e < edge_bound; ++e) {
    if (pos < size && bytes[pos] == 0) {
      ++pos;
      fill.push_vacant_edge();
      continue;
    }
    std::size_t at = pos + 1;
    std::uint32_t source = 0;
    std::uint32_t target = 0;
    std::optional<InternedKey> known_type;
    if (pos < size && bytes[pos] == 1 && varint32_at(bytes, size, at, source) && varint32_at(bytes, size, at, target) &&
        (known_type = keys.recent_at(bytes, size, at))) {
      EdgeRecord record;
      record.connection_type = *known_type;
      if (at < size && bytes[at] == 0) {
        ++at;
      } else {
        Reader rest(payload.subspan(at));
        if (auto filled = read_properties_into(rest, keys, record.properties); !filled) {
          return std::unexpected(deserialization_error(decode_failure(filled.error())));
        }
        at += rest.position();
      }
      if (source >= total || target >= total) return fail("edge endpoint beyond the node slots");
      if (!fill.node_live(source) || !fill.node_live(target)) return fail("edge endpoint is a vacant node slot");
      fill.push_edge(source, target, std::move(record));
      pos = at;
      continue;
    }
    Reader slot(payload.subspan(pos));
    TRY(present, slot.read_u8());
    if (present > 1) {
      return std::unexpected(deserialization_error(
          codec::CodecError{codec::codec_failure::Decode{kCodecName, "Found an Option discriminant that wasn't 0 or 1"}}));
    }
    TRY(slow_source, slot.read_varint32());
    TRY(slow_target, slot.read_varint32());
    TRY(type, keys.read(slot));
    EdgeRecord record;
    record.connection_type = type;
    if (auto filled = read_properties_into(slot, keys, record.properties); !filled) {
      return std::unexpected(deserialization_error(decode_failure(filled.error())));
    }
    // An edge must join live nodes: the writer never names a vacant slot as an endpoint.
    if (slow_source >= total || slow_target >= total) return fail("edge endpoint beyond the node slots");
    if (!fill.node_live(slow_source) || !fill.node_live(slow_target)) return fail("edge endpoint is a vacant node slot");
    fill.push_edge(slow_source, slow_target, std::move(record));
    pos += slot.position();
  }
  if (pos != size) {
    return std::unexpected(deserialization_error(codec::CodecError{codec::codec_failure::TrailingBytes{size - pos}}));
  }
  fill.finish();
  return graph;
}

#undef TRY

}  // namespace tessel::graph::io
